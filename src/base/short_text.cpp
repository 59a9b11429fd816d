#include "base/short_text.h"

#include "base/utf8.h"

namespace bv {
namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr char kHex[] = "0123456789abcdef";

// Appends the character at text[i] as it is to be shown and returns the
// number of input bytes it took.
size_t AppendOne(std::string& out, std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c >= 0x20 && c < 0x7f) {
    out += static_cast<char>(c);
    return 1;
  }
  if (c >= 0x80) {
    size_t n = Utf8SequenceLength(text, i);
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      unsigned code = static_cast<unsigned char>(text[i + 1]);
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0xf];
      return 2;
    }
    if (n > 0) {
      out.append(text.substr(i, n));
      return n;
    }
  }
  switch (c) {
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
  }
  return 1;
}

}  // namespace

std::string ShortText(std::string_view text, size_t limit, Measure measure) {
  const bool bytes = measure == Measure::kBytes;
  const size_t ellipsis = bytes ? kEllipsis.size() : 1;
  if (limit < ellipsis) limit = ellipsis;
  const size_t keep = limit - ellipsis;  // room before the "…" when cut
  std::string out;
  size_t length = 0;  // of `out`, in `measure`
  size_t cut = 0;     // the longest whole prefix of `out` that leaves room for "…"
  for (size_t i = 0; i < text.size();) {
    const size_t before = out.size();
    i += AppendOne(out, text, i);
    // A character shown as itself counts one; an escape, its ASCII letters.
    const bool asItself = static_cast<unsigned char>(out[before]) >= 0x80;
    length += bytes || !asItself ? out.size() - before : 1;
    if (length <= keep) cut = out.size();
    if (length > limit) {
      out.resize(cut);
      out += kEllipsis;
      return out;
    }
  }
  return out;
}

}  // namespace bv
