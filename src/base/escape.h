// Text written with escapes for what it may not hold as it is. One walk over
// the UTF-8 serves every such writer (JSON strings, quoted log names, texts
// shown in messages); each gives its own rules.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace bv {

struct EscapeRules {
  // For each ASCII byte: 0 keeps it; 'x' writes it as \xNN, 'u' as \u00NN;
  // any other letter writes a backslash and that letter ('n' for \n, '"'
  // for \").
  std::array<char, 128> ascii{};
  // A byte that is not part of valid UTF-8: \ufffd, or else \xNN.
  bool replaceInvalid = false;
  // The C1 controls U+0080 to U+009F as \u00NN.
  bool escapeC1 = false;
  // U+2028 and U+2029 (line and paragraph separators) as \u2028, \u2029.
  bool escapeLineSeparators = false;
};

// Appends the character at text[i] as the rules write it and returns the
// number of input bytes it took (at least 1).
size_t AppendEscapedChar(std::string& out, std::string_view text, size_t i,
                         const EscapeRules& rules);

// Appends the whole text as the rules write it; runs that need no escape are
// copied at once.
void AppendEscaped(std::string& out, std::string_view text, const EscapeRules& rules);

}  // namespace bv
