#include "savedvars/string_functions.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

#include "savedvars/lua_pattern.h"
#include "savedvars/sandbox.h"

namespace bv::savedvars {
namespace {

// string.find takes a pattern without any of these as plain text. Like
// Lua 5.1, it looks only up to the pattern's first NUL.
bool hasSpecials(const char* pattern) { return std::strpbrk(pattern, "^$*+?.([%-") != nullptr; }

// The offset where find and match start: init counts from 1, or back from
// the end when negative, and is clamped to the subject.
size_t startOffset(lua_Integer init, size_t length) {
  lua_Integer at = init >= 0 ? init - 1 : static_cast<lua_Integer>(length) + init;
  if (at < 0) return 0;
  return std::min(static_cast<size_t>(at), length);
}

const char* findPlain(const char* s, size_t length, size_t from, const char* text,
                      size_t textLength, StepBudget& budget) {
  if (textLength == 0) return s + from;
  if (textLength > length - from) return nullptr;
  const char* at = s + from;
  const char* last = s + length - textLength;
  while (at <= last) {
    const void* first = std::memchr(at, static_cast<unsigned char>(text[0]), last - at + 1);
    if (first == nullptr) return nullptr;
    at = static_cast<const char*>(first);
    budget.Charge(1 + textLength / StepBudget::kBytesPerStep);
    if (std::memcmp(at + 1, text + 1, textLength - 1) == 0) return at;
    ++at;
  }
  return nullptr;
}

int findOrMatch(lua_State* L, bool find) {
  size_t length, patternLength;
  const char* s = luaL_checklstring(L, 1, &length);
  const char* p = luaL_checklstring(L, 2, &patternLength);
  size_t from = startOffset(luaL_optinteger(L, 3, 1), length);
  StepBudget budget(L, CheckDeadline);
  if (find && (lua_toboolean(L, 4) || !hasSpecials(p))) {
    if (const char* at = findPlain(s, length, from, p, patternLength, budget)) {
      lua_pushinteger(L, at - s + 1);
      lua_pushinteger(L, at - s + patternLength);
      return 2;
    }
  } else {
    PatternMatcher matcher(L, s, length, p, budget);
    const bool anchored = *p == '^';
    if (anchored) ++p;
    for (const char* start = s + from;; ++start) {
      if (const char* matchEnd = matcher.Match(start, p)) {
        if (!find) return matcher.PushCaptures(start, matchEnd);
        lua_pushinteger(L, start - s + 1);
        lua_pushinteger(L, matchEnd - s);
        return matcher.PushCaptures(nullptr, nullptr) + 2;
      }
      if (anchored || start == matcher.end()) break;
    }
  }
  lua_pushnil(L);
  return 1;
}

int find(lua_State* L) { return findOrMatch(L, true); }
int match(lua_State* L) { return findOrMatch(L, false); }

// The iterator of gmatch; its upvalues are the subject, the pattern and the
// offset where the next search starts. A '^' is an ordinary byte here, as in
// Lua 5.1.
int gmatchNext(lua_State* L) {
  size_t length;
  const char* s = lua_tolstring(L, lua_upvalueindex(1), &length);
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  StepBudget budget(L, CheckDeadline);
  PatternMatcher matcher(L, s, length, p, budget);
  for (auto at = static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(3))); at <= length; ++at) {
    const char* start = s + at;
    if (const char* matchEnd = matcher.Match(start, p)) {
      // After an empty match the next search starts one byte further on.
      size_t next = matchEnd - s + (matchEnd == start ? 1 : 0);
      lua_pushinteger(L, static_cast<lua_Integer>(next));
      lua_replace(L, lua_upvalueindex(3));
      return matcher.PushCaptures(start, matchEnd);
    }
  }
  return 0;
}

int gmatch(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, gmatchNext, 3);
  return 1;
}

// Appends the replacement string (argument 3) for the match s..e: %0 is the
// match, %1..%9 its captures, '%' before anything else gives that byte.
void addReplacementText(lua_State* L, PatternMatcher& matcher, luaL_Buffer* b, const char* s,
                        const char* e, StepBudget& budget) {
  size_t length;
  const char* text = lua_tolstring(L, 3, &length);
  budget.ChargeBytes(length);
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '%') {
      luaL_addchar(b, text[i]);
      continue;
    }
    ++i;  // at the string's end this is its terminating NUL, which is added
    if (text[i] < '0' || text[i] > '9') {
      luaL_addchar(b, text[i]);
    } else if (text[i] == '0') {
      budget.ChargeBytes(e - s);
      luaL_addlstring(b, s, e - s);
    } else {
      matcher.PushCapture(text[i] - '1', s, e);
      luaL_addvalue(b);
    }
  }
}

// Appends the replacement for the match s..e. A function or table giving
// false or nil keeps the match.
void addReplacement(lua_State* L, PatternMatcher& matcher, luaL_Buffer* b, const char* s,
                    const char* e, int replacementType, StepBudget& budget) {
  switch (replacementType) {
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      int count = matcher.PushCaptures(s, e);
      lua_call(L, count, 1);
      break;
    }
    case LUA_TTABLE:
      matcher.PushCapture(0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      addReplacementText(L, matcher, b, s, e, budget);
      return;
  }
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    lua_pushlstring(L, s, e - s);
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);
}

int gsub(lua_State* L) {
  size_t length;
  const char* s = luaL_checklstring(L, 1, &length);
  const char* p = luaL_checkstring(L, 2);
  const int replacementType = lua_type(L, 3);
  const int maxReplacements = luaL_optint(L, 4, static_cast<int>(length + 1));
  luaL_argcheck(L,
                replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                    replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                3, "string/function/table expected");
  // The buffer lives in a userdata rather than on the C stack: replacement
  // functions may call gsub again, many levels deep.
  auto* b = static_cast<luaL_Buffer*>(lua_newuserdata(L, sizeof(luaL_Buffer)));
  luaL_buffinit(L, b);

  StepBudget budget(L, CheckDeadline);
  PatternMatcher matcher(L, s, length, p, budget);
  const bool anchored = *p == '^';
  if (anchored) ++p;
  const char* at = s;
  int replaced = 0;
  while (replaced < maxReplacements) {
    budget.Step();
    const char* matchEnd = matcher.Match(at, p);
    if (matchEnd != nullptr) {
      ++replaced;
      addReplacement(L, matcher, b, at, matchEnd, replacementType, budget);
    }
    if (matchEnd != nullptr && matchEnd > at) {
      at = matchEnd;
    } else if (at < matcher.end()) {
      luaL_addchar(b, *at++);
    } else {
      break;
    }
    if (anchored) break;
  }
  luaL_addlstring(b, at, matcher.end() - at);
  luaL_pushresult(b);
  lua_pushinteger(L, replaced);
  return 2;
}

// Raised where the result's size alone shows it cannot be built; the same
// words as the interpreter's own allocation failure.
int failNoMemory(lua_State* L) {
  lua_pushliteral(L, "not enough memory");
  return lua_error(L);
}

int rep(lua_State* L) {
  size_t length;
  const char* s = luaL_checklstring(L, 1, &length);
  const int count = luaL_checkint(L, 2);
  if (length == 0 || count <= 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  // Far beyond any allocation that can succeed, and small enough that sizes
  // computed from it cannot overflow.
  constexpr size_t kLargestResult = std::numeric_limits<size_t>::max() / 4;
  if (length > kLargestResult / static_cast<size_t>(count)) return failNoMemory(L);
  const size_t total = length * static_cast<size_t>(count);

  // The whole result is asked of the allocator at once, so a size past the
  // memory ceiling fails before any copying.
  char* out = static_cast<char*>(lua_newuserdata(L, total));
  std::memcpy(out, s, length);
  // What is filled doubles with each copy, taken from a source offset that
  // is at the same place in a repetition and does not overlap the target.
  constexpr size_t kPiece = size_t{1} << 20;  // most bytes copied between two budget charges
  StepBudget budget(L, CheckDeadline);
  for (size_t filled = length; filled < total;) {
    const size_t from = filled % length;
    const size_t n = std::min({filled - from, total - filled, kPiece});
    budget.ChargeBytes(n);
    std::memcpy(out + filled, out + from, n);
    filled += n;
  }
  lua_pushlstring(L, out, total);
  return 1;
}

}  // namespace

void ReplaceStringFunctions(lua_State* L, int index) {
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  const luaL_Reg functions[] = {
      {"find", find}, {"gmatch", gmatch}, {"gsub", gsub}, {"match", match}, {"rep", rep}};
  for (const luaL_Reg& function : functions) {
    lua_pushcfunction(L, function.func);
    lua_setfield(L, index, function.name);
  }
  lua_getfield(L, index, "gfind");
  const bool hasGfind = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (hasGfind) {
    lua_pushcfunction(L, gmatch);
    lua_setfield(L, index, "gfind");
  }
}

}  // namespace bv::savedvars
