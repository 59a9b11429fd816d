// Lua 5.1 patterns (reference manual, section 5.4.1), matched with the stock
// string library's results and error messages, plus two limits: a ceiling on
// backtracking depth and a step budget that lets a deadline stop the work.
//
// As in Lua 5.1, a pattern ends at its first NUL byte (%z matches a NUL in
// the subject). Classes such as %a are those of the C locale, whatever the
// process's locale. Errors are raised as Lua errors on the given state.
#pragma once

#include <cstddef>

#include "savedvars/step_budget.h"

struct lua_State;

namespace bv::savedvars {

// The most captures a pattern may hold (Lua 5.1's LUA_MAXCAPTURES).
inline constexpr int kMaxPatternCaptures = 32;

// How deep matching may nest before it fails with "pattern too complex".
// A level is taken by each quantified item (*, +, -, ?) and each capture
// while the rest of the pattern is tried after it, so real patterns need a
// few dozen at most; items without a quantifier take none. A level costs a
// few small frames (well under 1 KiB even with AddressSanitizer), so the
// deepest match stays far inside a 1 MiB thread stack, even below the
// interpreter's own nesting of calls. Later Lua versions use the same 200.
inline constexpr int kMaxPatternDepth = 200;

class PatternMatcher {
 public:
  // The subject (NUL-terminated after `size` bytes, as Lua strings are) and
  // the NUL-terminated pattern must outlive the matcher.
  PatternMatcher(lua_State* L, const char* subject, size_t size, const char* pattern,
                 StepBudget& budget);

  const char* begin() const { return begin_; }
  const char* end() const { return end_; }

  // Matches the pattern from `p` (a position in it; the caller takes a
  // leading '^' as an anchor and skips it) against the subject from `s`.
  // Returns where the match ends, or nullptr. Forgets earlier captures.
  const char* Match(const char* s, const char* p);

  // Pushes capture i of the last match: its text, or for a position
  // capture its position (from 1). With no captures, i == 0 stands for the
  // whole match s..e.
  void PushCapture(int i, const char* s, const char* e);
  // Pushes every capture, or the whole match s..e when there are none and
  // s is not null. Returns how many values were pushed.
  int PushCaptures(const char* s, const char* e);

 private:
  struct Capture {
    const char* start;
    ptrdiff_t length;  // or kUnfinished, kPosition
  };
  static constexpr ptrdiff_t kUnfinished = -1;
  static constexpr ptrdiff_t kPosition = -2;

  const char* match(const char* s, const char* p);
  const char* matchItems(const char* s, const char* p);
  const char* itemEnd(const char* p);
  bool matchesItem(int c, const char* p, const char* itemEnd);
  const char* longest(const char* s, const char* p, const char* itemEnd);
  const char* shortest(const char* s, const char* p, const char* itemEnd);
  const char* openCapture(const char* s, const char* p, ptrdiff_t kind);
  const char* closeCapture(const char* s, const char* p);
  const char* matchBackReference(const char* s, char digit);
  const char* matchBalanced(const char* s, const char* p);
  const char* matchFrontier(const char* s, const char* p, const char** next);

  lua_State* L_;
  const char* begin_;
  const char* end_;
  const char* patternEnd_;
  StepBudget& budget_;
  int depth_ = 0;
  int level_ = 0;  // captures opened so far
  Capture captures_[kMaxPatternCaptures];
};

}  // namespace bv::savedvars
