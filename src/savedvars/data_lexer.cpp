#include "savedvars/data_lexer.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/ascii.h"

namespace bv::savedvars {
namespace {

Token keyword(std::string_view name) {
  static constexpr std::string_view kOthers[] = {
      "and", "break", "do",  "else", "elseif", "end",    "for",  "function", "if",
      "in",  "local", "not", "or",   "repeat", "return", "then", "until",    "while"};
  if (name == "nil") return Token::kNil;
  if (name == "true") return Token::kTrue;
  if (name == "false") return Token::kFalse;
  for (std::string_view other : kOthers) {
    if (name == other) return Token::kOther;
  }
  return Token::kName;
}

// The leading digits among the eight bytes at p, at least one: how many, and
// their value, read at once (ids and counts are mostly a few digits each).
struct LeadingDigits {
  int count;
  uint64_t value;
};
LeadingDigits eightDigitsAt(const char* p) {
  static_assert(std::endian::native == std::endian::little);
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // Each byte less '0'; a byte is a digit when that is below 10. A borrow or
  // carry between bytes only ever starts at a byte that is not a digit, so
  // the bytes before the first such byte are judged rightly.
  const uint64_t values = word - 0x3030303030303030;
  const uint64_t nonDigits = (values | (values + 0x7676767676767676)) & 0x8080808080808080;
  const int count = nonDigits == 0 ? 8 : std::countr_zero(nonDigits) / 8;
  // The digits moved to the top bytes, with zeros before them, then added up
  // in pairs, fours and eights.
  uint64_t v = values << (8 * (8 - count));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
  return {count, v};
}

// A decimal numeral that std::from_chars reports out of range: whether it is
// too large (infinite) rather than too small (zero).
bool overflows(std::string_view numeral) {
  int64_t magnitude = 0;  // power of ten of the first non-zero digit, roughly
  bool seenNonZero = false, inFraction = false;
  size_t at = 0;
  for (; at < numeral.size() && numeral[at] != 'e' && numeral[at] != 'E'; ++at) {
    char c = numeral[at];
    if (c == '.') {
      inFraction = true;
    } else if (!seenNonZero && c == '0') {
      if (inFraction) --magnitude;
    } else {
      seenNonZero = true;
      if (!inFraction) ++magnitude;
    }
  }
  int64_t exponent = 0;
  if (at < numeral.size()) {
    ++at;
    bool negative = at < numeral.size() && numeral[at] == '-';
    if (at < numeral.size() && (numeral[at] == '-' || numeral[at] == '+')) ++at;
    for (; at < numeral.size(); ++at) {
      if (exponent < 1000000000) exponent = exponent * 10 + (numeral[at] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

// Bytes that a JSON string does not hold as they are: controls, " \ < > &
// and everything outside ASCII.
constexpr auto kJsonEscaped = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 256; ++c) escaped[c] = c < 0x20 || c >= 0x80;
  for (char c : {'"', '\\', '<', '>', '&'}) escaped[static_cast<unsigned char>(c)] = true;
  return escaped;
}();

// Exact powers of ten as doubles.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The count of n's decimal digits.
int significantDigits(uint64_t n) {
  int count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

// The byte a backslash and c stand for, c other than a digit or a line end:
// the C escapes' control characters, and c itself for any other byte (\\, \"
// and \' among them).
char escapedByte(int c) {
  switch (c) {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      return static_cast<char>(c);
  }
}

}  // namespace

bool DataLexer::atNewline() const { return current() == '\n' || current() == '\r'; }

// A newline is \n, \r, \n\r or \r\n.
void DataLexer::skipNewline() {
  int first = current();
  ++at_;
  if (atNewline() && current() != first) ++at_;
}

// At '[' or ']': skips it and any '='; the count of '=' when the same bracket
// follows, otherwise -(count) - 1. The bracket that follows is not skipped.
int DataLexer::skipSeparator() {
  int bracket = current();
  ++at_;
  int count = 0;
  while (current() == '=') {
    ++at_;
    ++count;
  }
  return current() == bracket ? count : -count - 1;
}

// After the first bracket of a long string or comment, at the second; leaves
// the bytes in text_ when keep is set. False on a lexical error.
bool DataLexer::readLongString(int level, bool keep) {
  ++at_;  // the second '['
  if (atNewline()) skipNewline();
  size_t start = at_;
  bool verbatim = true;  // no newline to rewrite so far
  decoded_.clear();
  for (;;) {
    switch (current()) {
      case -1:
        return false;  // unfinished long string or comment
      case '[': {
        size_t from = at_;
        if (skipSeparator() == level) {
          if (level == 0) return false;  // nesting of [[...]] is refused
          ++at_;
        }
        if (keep && !verbatim) decoded_.append(source_.substr(from, at_ - from));
        break;
      }
      case ']': {
        size_t from = at_;
        if (skipSeparator() == level) {
          ++at_;
          if (keep) {
            if (verbatim) {
              text_ = source_.substr(start, from - start);
            } else {
              text_ = decoded_;
            }
          }
          return true;
        }
        if (keep && !verbatim) decoded_.append(source_.substr(from, at_ - from));
        break;
      }
      case '\n':
      case '\r': {
        if (current() == '\r' || (at_ + 1 < source_.size() && source_[at_ + 1] == '\r')) {
          if (verbatim && keep) decoded_.assign(source_.substr(start, at_ - start));
          verbatim = false;
        }
        skipNewline();
        if (keep && !verbatim) decoded_ += '\n';
        break;
      }
      default:
        if (keep && !verbatim) decoded_ += static_cast<char>(current());
        ++at_;
        break;
    }
  }
}

// The end of the run of plain bytes from at: up to the next quote, escape or
// line end. Clears plain_ when the run holds a byte that JSON escapes.
size_t DataLexer::plainRunEnd(size_t at, char quote) {
  const char* bytes = source_.data();
  const size_t size = source_.size();
#ifdef __SSE2__
  // Sixteen bytes at a time while sixteen are left: the stops and the bytes
  // that JSON escapes as bit masks (a signed compare below 0x20 also takes
  // every byte from 0x80).
  const __m128i quoteMark = _mm_set1_epi8(quote), backslash = _mm_set1_epi8('\\'),
                lineFeed = _mm_set1_epi8('\n'), carriageReturn = _mm_set1_epi8('\r'),
                doubleQuote = _mm_set1_epi8('"'), less = _mm_set1_epi8('<'),
                greater = _mm_set1_epi8('>'), ampersand = _mm_set1_epi8('&'),
                space = _mm_set1_epi8(' ');
  for (; at + 16 <= size; at += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quoteMark), _mm_cmpeq_epi8(v, backslash)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, lineFeed), _mm_cmpeq_epi8(v, carriageReturn)));
    __m128i escaped =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, doubleQuote)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, greater)),
                                  _mm_cmpeq_epi8(v, ampersand)));
    auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    auto escapes = static_cast<unsigned>(_mm_movemask_epi8(escaped));
    if (stops != 0) {
      int run = std::countr_zero(stops);
      if ((escapes & ((1u << run) - 1)) != 0) plain_ = false;
      return at + static_cast<size_t>(run);
    }
    if (escapes != 0) plain_ = false;
  }
#endif
  bool escapes = false;
  for (; at < size; ++at) {
    char c = bytes[at];
    if (c == quote || c == '\\' || c == '\n' || c == '\r') break;
    escapes |= kJsonEscaped[static_cast<unsigned char>(c)];
  }
  if (escapes) plain_ = false;
  return at;
}

// After a backslash: appends the byte the escape stands for. False at the end
// of the input or for a decimal escape above 255.
bool DataLexer::readEscape() {
  ++at_;  // the backslash
  int escaped = current();
  switch (escaped) {
    case -1:
      return false;
    case '\n':
    case '\r':
      decoded_ += '\n';
      skipNewline();
      return true;
    default:
      break;
  }
  if (IsAsciiDigit(escaped)) {
    int value = 0;
    for (int i = 0; i < 3 && IsAsciiDigit(current()); ++i) {
      value = value * 10 + (current() - '0');
      ++at_;
    }
    if (value > 255) return false;  // escape sequence too large
    decoded_ += static_cast<char>(value);
    return true;
  }
  decoded_ += escapedByte(escaped);
  ++at_;
  return true;
}

Token DataLexer::readString(char quote) {
  ++at_;
  size_t start = at_;
  // Most strings have no escapes: their bytes are the source's.
  plain_ = true;
  at_ = plainRunEnd(at_, quote);
  if (current() == quote) {
    text_ = source_.substr(start, at_ - start);
    ++at_;
    return Token::kString;
  }
  plain_ = false;
  decoded_.assign(source_.substr(start, at_ - start));
  while (current() != quote) {
    switch (current()) {
      case -1:
      case '\n':
      case '\r':
        return Token::kOther;  // unfinished string
      case '\\':
        if (!readEscape()) return Token::kOther;
        break;
      default: {
        size_t from = at_;
        at_ = plainRunEnd(at_, quote);
        decoded_.append(source_.substr(from, at_ - from));
        break;
      }
    }
  }
  ++at_;
  text_ = decoded_;
  return Token::kString;
}

// The common numeral: digits, then maybe a point and digits, at most 15
// digits in all (the fraction's leading zeros aside), with no byte after it
// that would continue a numeral. Its value is the integer of its digits
// divided by a power of ten, both exact, so that the division's one rounding
// gives the nearest double, as from_chars would. The numeral is plain when
// it is that value's JSON text: no leading or trailing zero that the text
// leaves out, and not zero (whose sign the chunk decides). False, with
// nothing read, for any other numeral.
bool DataLexer::readPlainNumeral() {
  const char* bytes = source_.data();
  const size_t size = source_.size();
  size_t at = at_;
  // At most 15 significant digits, which a double holds exactly: the digits
  // read so far stay below 10^15.
  constexpr uint64_t kExactDigits = 1000000000000000;
  uint64_t digits = 0;
  if (size - at >= 8) {  // at is at a digit: one at least
    LeadingDigits first = eightDigitsAt(bytes + at);
    digits = first.value;
    at += static_cast<size_t>(first.count);
  }
  while (at < size && IsAsciiDigit(bytes[at])) {
    digits = digits * 10 + static_cast<uint64_t>(bytes[at++] - '0');
    if (digits >= kExactDigits) return false;
  }
  const size_t wholeSize = at - at_;
  int fraction = 0;
  if (at < size && bytes[at] == '.') {
    ++at;
    while (at < size && IsAsciiDigit(bytes[at])) {
      digits = digits * 10 + static_cast<uint64_t>(bytes[at++] - '0');
      if (digits >= kExactDigits || ++fraction > 22) return false;
    }
  }
  if (at < size && (IsAsciiAlnum(bytes[at]) || bytes[at] == '_' || bytes[at] == '.')) {
    return false;
  }
  number_ = fraction == 0 ? static_cast<double>(digits)
                          : static_cast<double>(digits) / kPowersOfTen[fraction];
  text_ = source_.substr(at_, at - at_);
  // Leading zeros: only the single zero before a point. Trailing zeros: not
  // in a fraction. A point needs digits after it. From 1e-6 the value is in
  // positional notation, and below 1e15 it always is.
  bool wholeZero = bytes[at_] == '0';
  plain_ = digits != 0 && (!wholeZero || wholeSize == 1) &&
           (fraction == 0 ? text_.size() == wholeSize : bytes[at - 1] != '0') &&
           (!wholeZero || fraction - significantDigits(digits) <= 5);
  at_ = at;
  return true;
}

// As Lua's read_numeral: digits and dots, an optional exponent mark with its
// sign, then any letters, digits and underscores; then the whole must be a
// decimal numeral or 0x and hexadecimal digits.
Token DataLexer::readNumeral() {
  size_t start = at_;
  while (IsAsciiDigit(current()) || current() == '.') ++at_;
  if (current() == 'e' || current() == 'E') {
    ++at_;
    if (current() == '+' || current() == '-') ++at_;
  }
  while (IsAsciiAlnum(current()) || current() == '_') ++at_;
  std::string_view numeral = source_.substr(start, at_ - start);

  if (numeral.size() > 2 && numeral[0] == '0' && (numeral[1] == 'x' || numeral[1] == 'X')) {
    std::string_view digits = numeral.substr(2);
    for (char c : digits) {
      if (!IsAsciiHexDigit(static_cast<unsigned char>(c))) return Token::kOther;
    }
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number_,
                                  std::chars_format::hex);
    if (result.ec == std::errc::result_out_of_range) {
      number_ = std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
      return Token::kOther;
    }
    return Token::kNumber;
  }

  // digits [. digits] [(e|E) [+|-] digits], at least one mantissa digit.
  size_t i = 0, mantissaDigits = 0;
  while (i < numeral.size() && IsAsciiDigit(numeral[i])) ++i, ++mantissaDigits;
  if (i < numeral.size() && numeral[i] == '.') {
    ++i;
    while (i < numeral.size() && IsAsciiDigit(numeral[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return Token::kOther;
  if (i < numeral.size() && (numeral[i] == 'e' || numeral[i] == 'E')) {
    ++i;
    if (i < numeral.size() && (numeral[i] == '+' || numeral[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < numeral.size() && IsAsciiDigit(numeral[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return Token::kOther;
  }
  if (i != numeral.size()) return Token::kOther;
  auto result = std::from_chars(numeral.data(), numeral.data() + numeral.size(), number_,
                                std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    number_ = overflows(numeral) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc() || result.ptr != numeral.data() + numeral.size()) {
    return Token::kOther;
  }
  return Token::kNumber;
}

Token DataLexer::Next() {
  plain_ = false;
  for (;;) {
    // Line ends and indentation, skipped in one go.
    at_ = blanksEnd(at_);
    int c = current();
    switch (c) {
      case -1:
        return Token::kEnd;
      case '\n':
      case '\r':
        skipNewline();
        continue;
      case '-': {
        ++at_;
        if (current() != '-') return Token::kMinus;
        ++at_;
        if (current() == '[') {
          int level = skipSeparator();
          if (level >= 0) {
            if (!readLongString(level, false)) return Token::kOther;
            continue;
          }
        }
        while (at_ < source_.size() && source_[at_] != '\n' && source_[at_] != '\r') ++at_;
        continue;
      }
      case '[': {
        int level = skipSeparator();
        if (level >= 0) return readLongString(level, true) ? Token::kString : Token::kOther;
        if (level == -1) return Token::kOpenBracket;
        return Token::kOther;  // invalid long string delimiter
      }
      case '=':
        ++at_;
        if (current() == '=') return Token::kOther;
        return Token::kAssign;
      case '"':
      case '\'':
        return readString(static_cast<char>(c));
      case '.':
        if (at_ + 1 < source_.size() &&
            IsAsciiDigit(static_cast<unsigned char>(source_[at_ + 1]))) {
          return readNumeral();
        }
        return Token::kOther;
      case '{':
        ++at_;
        return Token::kOpenBrace;
      case '}':
        ++at_;
        return Token::kCloseBrace;
      case ']':
        ++at_;
        return Token::kCloseBracket;
      case ',':
        ++at_;
        return Token::kComma;
      case ';':
        ++at_;
        return Token::kSemicolon;
      default:
        if (IsAsciiSpace(c)) {
          ++at_;
          continue;
        }
        if (IsAsciiDigit(c)) return readPlainNumeral() ? Token::kNumber : readNumeral();
        if (IsAsciiAlpha(c) || c == '_') {
          size_t start = at_;
          while (IsAsciiAlnum(current()) || current() == '_') ++at_;
          text_ = source_.substr(start, at_ - start);
          plain_ = true;
          return keyword(text_);
        }
        return Token::kOther;
    }
  }
}

}  // namespace bv::savedvars
