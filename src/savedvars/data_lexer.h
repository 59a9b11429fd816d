// Tokens of the data form of Lua 5.1 that the game writes: names, literals
// and the punctuation of assignments and table constructors.
//
// Strings, long brackets, comments and numerals are read exactly as the
// Lua 5.1 lexer reads them. Anything else, and anything the Lua lexer would
// reject, is an kOther token: the caller then hands the source to the
// interpreter, which reports it in its own words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace bv::savedvars {

enum class Token : unsigned char {
  kEnd,     // end of the source
  kName,    // an identifier that is not a keyword
  kString,  // a short or long string; text() holds its bytes
  kNumber,  // a numeral; number() holds its value
  kNil,
  kTrue,
  kFalse,
  kAssign,        // =
  kOpenBrace,     // {
  kCloseBrace,    // }
  kOpenBracket,   // [
  kCloseBracket,  // ]
  kComma,
  kSemicolon,
  kMinus,
  kOther,  // any other token, or a lexical error
};

class DataLexer {
 public:
  explicit DataLexer(std::string_view source) : source_(source) {}

  // Reads the next token.
  Token Next();
  // Reads the next token when it is the punctuation c (one of [ ] { } , ;
  // =) and returns true; otherwise returns false and the token is left for
  // Next. Cheaper than Next where the parser all but knows what comes next.
  bool Skip(char c) {
    const size_t at = blanksEnd(at_);
    at_ = at;  // only blanks, which Next skips as well
    if (at == source_.size() || source_[at] != c) return false;
    // "==", and the long brackets "[[" and "[=", are other tokens.
    const char after = at + 1 < source_.size() ? source_[at + 1] : '\0';
    if ((c == '=' && after == '=') || (c == '[' && (after == '[' || after == '='))) return false;
    at_ = at + 1;
    plain_ = false;
    return true;
  }

  // The current kName or kString token's bytes; valid until the next call.
  // For a kNumber token whose numeral is plain(), the numeral.
  std::string_view text() const { return text_; }
  double number() const { return number_; }
  // Whether text() is already in its JSON form: a kName, a kString of
  // printable ASCII other than " \ < > &, or a kNumber whose numeral is the
  // shortest text of its non-zero value in positional notation (at most 15
  // significant digits, no exponent, no zeros that could be left out).
  bool plain() const { return plain_; }
  // How far into the source the tokens read so far reach.
  size_t offset() const { return at_; }

 private:
  bool atNewline() const;
  void skipNewline();
  int skipSeparator();
  bool readLongString(int level, bool keep);
  size_t plainRunEnd(size_t at, char quote);
  bool readPlainNumeral();
  bool readEscape();
  Token readString(char quote);
  Token readNumeral();

  // Where the run of blanks and line ends from at ends: what Next and Skip
  // pass over before a token.
  size_t blanksEnd(size_t at) const {
    while (at < source_.size() && IsAsciiSpace(static_cast<unsigned char>(source_[at]))) ++at;
    return at;
  }

  int current() const {
    return at_ < source_.size() ? static_cast<unsigned char>(source_[at_]) : -1;
  }

  std::string_view source_;
  size_t at_ = 0;
  std::string_view text_;
  std::string decoded_;  // strings whose bytes differ from the source's
  double number_ = 0;
  bool plain_ = false;
};

}  // namespace bv::savedvars
