#include "base/short_text.h"

#include "base/escape.h"

namespace bv {
namespace {

constexpr std::string_view kEllipsis = "\u2026";
// Printable ASCII as it is, a backslash too, so that paths read naturally;
// \n, \r and \t, and \xNN for the other controls and DEL; the C1 controls
// as \u00NN.
constexpr EscapeRules kShownRules = [] {
  EscapeRules rules;
  for (int c = 0; c < 0x20; ++c) rules.ascii[c] = 'x';
  rules.ascii[0x7f] = 'x';
  rules.ascii['\n'] = 'n';
  rules.ascii['\r'] = 'r';
  rules.ascii['\t'] = 't';
  rules.escapeC1 = true;
  return rules;
}();

// Appends the character at text[i] as it is to be shown and returns the
// number of input bytes it took.
size_t AppendOne(std::string& out, std::string_view text, size_t i) {
  return AppendEscapedChar(out, text, i, kShownRules);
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
