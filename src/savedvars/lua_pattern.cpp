#include "savedvars/lua_pattern.h"

#include <lua.hpp>

#include <array>
#include <cstring>

#include "base/ascii.h"

namespace bv::savedvars {
namespace {

enum : unsigned char {
  kAlpha = 1 << 0,
  kControl = 1 << 1,
  kDigit = 1 << 2,
  kLower = 1 << 3,
  kPunctuation = 1 << 4,
  kSpace = 1 << 5,
  kUpper = 1 << 6,
  kHexDigit = 1 << 7,
};

// The C locale's character classes, for every byte.
constexpr std::array<unsigned char, 256> kClassesOf = [] {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    unsigned char bits = 0;
    if (IsAsciiLower(c)) bits |= kAlpha | kLower;
    if (IsAsciiUpper(c)) bits |= kAlpha | kUpper;
    if (IsAsciiDigit(c)) bits |= kDigit;
    if (IsAsciiHexDigit(c)) bits |= kHexDigit;
    if (c < 0x20 || c == 0x7f) bits |= kControl;
    if (IsAsciiSpace(c)) bits |= kSpace;
    if (c > 0x20 && c < 0x7f && (bits & (kAlpha | kDigit)) == 0) bits |= kPunctuation;
    classes[c] = bits;
  }
  return classes;
}();

int byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// Whether byte c belongs to the class named by the letter after a '%'. An
// upper-case class letter means the complement; any other character stands
// for itself.
bool matchesClass(int c, int letter) {
  unsigned char bits;
  switch (IsAsciiUpper(letter) ? letter - 'A' + 'a' : letter) {
    case 'a':
      bits = kAlpha;
      break;
    case 'c':
      bits = kControl;
      break;
    case 'd':
      bits = kDigit;
      break;
    case 'l':
      bits = kLower;
      break;
    case 'p':
      bits = kPunctuation;
      break;
    case 's':
      bits = kSpace;
      break;
    case 'u':
      bits = kUpper;
      break;
    case 'w':
      bits = kAlpha | kDigit;
      break;
    case 'x':
      bits = kHexDigit;
      break;
    case 'z':
      return (c == 0) != IsAsciiUpper(letter);
    default:
      return letter == c;
  }
  return ((kClassesOf[c] & bits) != 0) != IsAsciiUpper(letter);
}

// Whether byte c belongs to the set that opens with '[' at `p` and closes
// with the ']' at `close`.
bool matchesSet(int c, const char* p, const char* close) {
  bool inside = true;  // the answer when c is listed
  if (p[1] == '^') {
    inside = false;
    ++p;
  }
  while (++p < close) {
    if (*p == '%') {
      ++p;
      if (matchesClass(c, byteAt(p))) return inside;
    } else if (p[1] == '-' && p + 2 < close) {
      p += 2;
      if (byteAt(p - 2) <= c && c <= byteAt(p)) return inside;
    } else if (byteAt(p) == c) {
      return inside;
    }
  }
  return !inside;
}

}  // namespace

PatternMatcher::PatternMatcher(lua_State* L, const char* subject, size_t size, const char* pattern,
                               StepBudget& budget)
    : L_(L),
      begin_(subject),
      end_(subject + size),
      patternEnd_(pattern + std::strlen(pattern)),
      budget_(budget) {}

const char* PatternMatcher::Match(const char* s, const char* p) {
  level_ = 0;
  depth_ = 0;
  return match(s, p);
}

const char* PatternMatcher::match(const char* s, const char* p) {
  if (depth_ == kMaxPatternDepth) luaL_error(L_, "pattern too complex");
  ++depth_;
  const char* matchEnd = matchItems(s, p);
  --depth_;
  return matchEnd;
}

// Items without a quantifier are matched in this loop; only the choices that
// may have to be undone (quantifiers, captures) go one level deeper.
const char* PatternMatcher::matchItems(const char* s, const char* p) {
  for (;;) {
    budget_.Step();
    if (p == patternEnd_) return s;
    switch (*p) {
      case '(':
        if (p[1] == ')') return openCapture(s, p + 2, kPosition);
        return openCapture(s, p + 1, kUnfinished);
      case ')':
        return closeCapture(s, p + 1);
      case '$':
        if (p + 1 == patternEnd_) return s == end_ ? s : nullptr;
        break;  // elsewhere a '$' stands for itself
      case '%':
        if (p[1] == 'b') {
          s = matchBalanced(s, p + 2);
          if (s == nullptr) return nullptr;
          p += 4;
          continue;
        }
        if (p[1] == 'f') {
          s = matchFrontier(s, p + 2, &p);
          if (s == nullptr) return nullptr;
          continue;
        }
        if (IsAsciiDigit(byteAt(p + 1))) {
          s = matchBackReference(s, p[1]);
          if (s == nullptr) return nullptr;
          p += 2;
          continue;
        }
        break;
      default:
        break;
    }
    const char* ep = itemEnd(p);
    bool matched = s < end_ && matchesItem(byteAt(s), p, ep);
    switch (*ep) {  // the pattern's terminating NUL when the item is last
      case '?':
        if (matched) {
          if (const char* matchEnd = match(s + 1, ep + 1)) return matchEnd;
        }
        p = ep + 1;
        continue;
      case '*':
        return longest(s, p, ep);
      case '+':
        return matched ? longest(s + 1, p, ep) : nullptr;
      case '-':
        return shortest(s, p, ep);
      default:
        if (!matched) return nullptr;
        ++s;
        p = ep;
        continue;
    }
  }
}

// Where the single-character item at `p` ends: past a '.', a plain byte, a
// '%' escape or a [set]. A set costs steps by its length, here and in
// matchesItem: a set may be as long as the pattern, so one step per item
// would let a long set hold the thread far past the deadline.
const char* PatternMatcher::itemEnd(const char* p) {
  const char* const start = p;
  char first = *p++;
  if (first == '%') {
    if (p == patternEnd_) luaL_error(L_, "malformed pattern (ends with '%%')");
    return p + 1;
  }
  if (first == '[') {
    if (*p == '^') ++p;
    // The first byte of a set is a member even when it is a ']'.
    do {
      if (p == patternEnd_) luaL_error(L_, "malformed pattern (missing ']')");
      if (*p++ == '%' && p < patternEnd_) ++p;
    } while (*p != ']');
    budget_.ChargeBytes(p - start);
    return p + 1;
  }
  return p;
}

bool PatternMatcher::matchesItem(int c, const char* p, const char* ep) {
  switch (*p) {
    case '.':
      return true;
    case '%':
      return matchesClass(c, byteAt(p + 1));
    case '[':
      budget_.ChargeBytes(ep - p);
      return matchesSet(c, p, ep - 1);
    default:
      return byteAt(p) == c;
  }
}

// item*: as many repetitions as the rest of the pattern allows.
const char* PatternMatcher::longest(const char* s, const char* p, const char* ep) {
  ptrdiff_t count = 0;
  while (s + count < end_ && matchesItem(byteAt(s + count), p, ep)) {
    budget_.Step();
    ++count;
  }
  for (; count >= 0; --count) {
    if (const char* matchEnd = match(s + count, ep + 1)) return matchEnd;
  }
  return nullptr;
}

// item-: as few repetitions as the rest of the pattern allows.
const char* PatternMatcher::shortest(const char* s, const char* p, const char* ep) {
  for (;;) {
    if (const char* matchEnd = match(s, ep + 1)) return matchEnd;
    if (s == end_ || !matchesItem(byteAt(s), p, ep)) return nullptr;
    ++s;
  }
}

const char* PatternMatcher::openCapture(const char* s, const char* p, ptrdiff_t kind) {
  if (level_ == kMaxPatternCaptures) luaL_error(L_, "too many captures");
  captures_[level_] = {s, kind};
  ++level_;
  const char* matchEnd = match(s, p);
  if (matchEnd == nullptr) --level_;
  return matchEnd;
}

const char* PatternMatcher::closeCapture(const char* s, const char* p) {
  int open = level_ - 1;
  while (open >= 0 && captures_[open].length != kUnfinished) --open;
  if (open < 0) luaL_error(L_, "invalid pattern capture");
  captures_[open].length = s - captures_[open].start;
  const char* matchEnd = match(s, p);
  if (matchEnd == nullptr) captures_[open].length = kUnfinished;
  return matchEnd;
}

// %1 .. %9: the text of a closed capture again.
const char* PatternMatcher::matchBackReference(const char* s, char digit) {
  int i = digit - '1';
  if (i < 0 || i >= level_ || captures_[i].length == kUnfinished) {
    luaL_error(L_, "invalid capture index");
  }
  ptrdiff_t length = captures_[i].length;
  if (length == kPosition) return nullptr;  // Lua 5.1 never finds a position's text
  budget_.ChargeBytes(static_cast<size_t>(length));
  if (end_ - s >= length && std::memcmp(captures_[i].start, s, length) == 0) return s + length;
  return nullptr;
}

// %bxy at `p` (pointing at x): from an x to the y that balances it.
const char* PatternMatcher::matchBalanced(const char* s, const char* p) {
  if (p >= patternEnd_ || p + 1 >= patternEnd_) luaL_error(L_, "unbalanced pattern");
  if (s == end_ || *s != p[0]) return nullptr;
  const char open = p[0];
  const char close = p[1];
  size_t depth = 1;
  while (++s < end_) {
    budget_.Step();
    if (*s == close) {
      if (--depth == 0) return s + 1;
    } else if (*s == open) {
      ++depth;
    }
  }
  return nullptr;
}

// %f[set] at `p` (pointing at the set): an empty match where the previous
// byte (NUL at the start) is outside the set and the next (NUL at the end)
// inside it. Sets *next past the set.
const char* PatternMatcher::matchFrontier(const char* s, const char* p, const char** next) {
  if (*p != '[') luaL_error(L_, "missing '[' after '%%f' in pattern");
  const char* ep = itemEnd(p);
  int previous = s == begin_ ? 0 : byteAt(s - 1);
  int current = s == end_ ? 0 : byteAt(s);
  budget_.ChargeBytes(2 * (ep - p));
  if (matchesSet(previous, p, ep - 1) || !matchesSet(current, p, ep - 1)) return nullptr;
  *next = ep;
  return s;
}

void PatternMatcher::PushCapture(int i, const char* s, const char* e) {
  if (i >= level_) {
    if (i != 0) luaL_error(L_, "invalid capture index");
    lua_pushlstring(L_, s, e - s);
    return;
  }
  const Capture& capture = captures_[i];
  if (capture.length == kUnfinished) luaL_error(L_, "unfinished capture");
  if (capture.length == kPosition) {
    lua_pushinteger(L_, capture.start - begin_ + 1);
  } else {
    lua_pushlstring(L_, capture.start, capture.length);
  }
}

int PatternMatcher::PushCaptures(const char* s, const char* e) {
  int count = level_ == 0 && s != nullptr ? 1 : level_;
  luaL_checkstack(L_, count, "too many captures");
  for (int i = 0; i < count; ++i) PushCapture(i, s, e);
  return count;
}

}  // namespace bv::savedvars
