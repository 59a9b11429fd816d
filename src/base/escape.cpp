#include "base/escape.h"

#include "base/utf8.h"

namespace bv {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, std::string_view prefix, unsigned code, int digits) {
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xf];
}

// Whether the valid sequence of n bytes at text[i] is one the rules escape.
bool EscapedSequence(std::string_view text, size_t i, size_t n, const EscapeRules& rules) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  const unsigned char next = static_cast<unsigned char>(text[i + 1]);
  // U+0080 to U+009F are C2 80 to C2 9F; U+2028 and U+2029 are E2 80 A8, A9.
  if (n == 2) return rules.escapeC1 && c == 0xC2 && next < 0xA0;
  return n == 3 && rules.escapeLineSeparators && c == 0xE2 && next == 0x80 &&
         (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8;
}

}  // namespace

size_t AppendEscapedChar(std::string& out, std::string_view text, size_t i,
                         const EscapeRules& rules) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    const char how = rules.ascii[c];
    if (how == 0) {
      out += static_cast<char>(c);
    } else if (how == 'x') {
      AppendHex(out, "\\x", c, 2);
    } else if (how == 'u') {
      AppendHex(out, "\\u", c, 4);
    } else {
      out += '\\';
      out += how;
    }
    return 1;
  }
  const size_t n = Utf8SequenceLength(text, i);
  if (n == 0) {
    if (rules.replaceInvalid) {
      out += "\\ufffd";
    } else {
      AppendHex(out, "\\x", c, 2);
    }
    return 1;
  }
  if (EscapedSequence(text, i, n, rules)) {
    const unsigned code = n == 2 ? static_cast<unsigned char>(text[i + 1])
                                 : 0x2028u + (static_cast<unsigned char>(text[i + 2]) - 0xA8);
    AppendHex(out, "\\u", code, 4);
  } else {
    out.append(text.substr(i, n));
  }
  return n;
}

void AppendEscaped(std::string& out, std::string_view text, const EscapeRules& rules) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  size_t plain = 0;  // start of the run of bytes copied unchanged
  while (i < text.size()) {
    // Runs of ASCII that need no escape are the common case: skip them whole.
    while (i < text.size() && bytes[i] < 0x80 && rules.ascii[bytes[i]] == 0) ++i;
    if (i == text.size()) break;
    if (bytes[i] >= 0x80) {
      const size_t n = Utf8SequenceLength(text, i);
      if (n > 0 && !EscapedSequence(text, i, n, rules)) {
        i += n;
        continue;
      }
    }
    out.append(text.data() + plain, i - plain);
    i += AppendEscapedChar(out, text, i, rules);
    plain = i;
  }
  out.append(text.data() + plain, i - plain);
}

}  // namespace bv
