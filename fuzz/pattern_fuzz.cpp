// libFuzzer target: the sandbox's string.find, match, gmatch and gsub must
// give what the stock Lua 5.1 string library gives, results and error texts
// alike, except where ours stops at one of its limits ("pattern too
// complex", "time limit exceeded"), which the stock library does not have.
// Ours runs first, so that a pattern whose matching nests or backtracks
// without bound never reaches the stock library. Built by the "fuzz" preset:
//   build/fuzz/fuzz/pattern_fuzz -max_len=4096
//
// An input is: one byte choosing the call, one byte of start position (a
// signed byte), one byte of pattern length, the pattern, then the subject.
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "savedvars/lua_description.h"
#include "savedvars/sandbox.h"
#include "support/ticking_clock.h"

namespace {

using bv::savedvars::testing::DescribeFrom;
using bv::savedvars::testing::ErrorText;
using bv::savedvars::testing::Quoted;

// How many looks at the clock (a step budget's checks, some 4096 steps
// apart) ours gets before its deadline: enough for any match that the stock
// library finishes in milliseconds.
constexpr int kClockReads = 64;
// gmatch yields at most one match per subject position, and one at its end.
constexpr int kMostIterations = 8192;

enum class Call { kFind, kMatch, kGsub, kGsubCounted, kGmatch, kFindFrom, kFindPlain, kMatchFrom };
constexpr int kCalls = 8;

struct Input {
  Call call;
  lua_Integer init;
  std::string_view pattern;
  std::string_view subject;
};

Input split(const uint8_t* data, size_t size) {
  Input in{Call::kFind, 1, {}, {}};
  if (size < 3) return in;
  in.call = static_cast<Call>(data[0] % kCalls);
  in.init = static_cast<int8_t>(data[1]);
  const size_t patternSize = std::min<size_t>(data[2], size - 3);
  const char* rest = reinterpret_cast<const char*>(data + 3);
  in.pattern = std::string_view(rest, patternSize);
  in.subject = std::string_view(rest + patternSize, size - 3 - patternSize);
  return in;
}

// Calls string.<name> with the arguments already pushed above `base` (the
// function is slid under them) and describes what it returns.
std::string callString(lua_State* L, int base, const char* name) {
  lua_getglobal(L, "string");
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
  lua_insert(L, base + 1);
  std::string out;
  if (lua_pcall(L, lua_gettop(L) - base - 1, LUA_MULTRET, 0) != 0) {
    out = ErrorText(L);
  } else {
    out = DescribeFrom(L, base + 1, kMostIterations);
  }
  lua_settop(L, base);
  return out;
}

std::string run(lua_State* L, const Input& in) {
  const int base = lua_gettop(L);
  lua_pushlstring(L, in.subject.data(), in.subject.size());
  lua_pushlstring(L, in.pattern.data(), in.pattern.size());
  switch (in.call) {
    case Call::kFind:
      return callString(L, base, "find");
    case Call::kMatch:
      return callString(L, base, "match");
    case Call::kGsub:
      lua_pushliteral(L, "<%0|%1>");
      return callString(L, base, "gsub");
    case Call::kGsubCounted:
      lua_pushliteral(L, "[%%%0]");
      lua_pushinteger(L, in.init);
      return callString(L, base, "gsub");
    case Call::kFindFrom:
      lua_pushinteger(L, in.init);
      return callString(L, base, "find");
    case Call::kFindPlain:
      lua_pushinteger(L, in.init);
      lua_pushboolean(L, 1);
      return callString(L, base, "find");
    case Call::kMatchFrom:
      lua_pushinteger(L, in.init);
      return callString(L, base, "match");
    case Call::kGmatch:
      return callString(L, base, "gmatch");  // described by all that it yields
  }
  lua_settop(L, base);
  return {};
}

bool stoppedAtALimit(const std::string& text) {
  return text.find("pattern too complex") != std::string::npos ||
         text.find("time limit exceeded") != std::string::npos;
}

lua_State* stockState() {
  static lua_State* const L = [] {
    lua_State* state = luaL_newstate();
    lua_pushcfunction(state, luaopen_string);
    lua_call(state, 0, 0);
    return state;
  }();
  return L;
}

bv::savedvars::Sandbox& sandbox() {
  static bv::savedvars::Sandbox* const box = [] {
    bv::Result<bv::savedvars::Sandbox> made = bv::savedvars::NewSandbox();
    if (!made) {
      std::fprintf(stderr, "no sandbox: %s\n", made.error().message().c_str());
      std::abort();
    }
    return new bv::savedvars::Sandbox(std::move(*made));
  }();
  return *box;
}

lua_CFunction stringFind(lua_State* L) {
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "find");
  lua_CFunction f = lua_tocfunction(L, -1);
  lua_pop(L, 2);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Else this compares the stock library with itself.
  if (stringFind(sandbox().state()) == stringFind(stockState())) {
    std::fprintf(stderr, "the sandbox runs the stock string.find\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Input in = split(data, size);
  static bv::testing::TickingClock clock;
  bv::savedvars::Sandbox& box = sandbox();
  box.SetDeadline(clock.Now() + std::chrono::seconds(kClockReads), clock);
  const std::string ours = run(box.state(), in);
  box.ClearDeadline();
  if (stoppedAtALimit(ours)) return 0;
  const std::string stock = run(stockState(), in);
  if (ours != stock) {
    std::fprintf(stderr,
                 "pattern functions disagree\ncall %d init %lld\npattern %s\nsubject %s\n"
                 "ours:  %s\nstock: %s\n",
                 static_cast<int>(in.call), static_cast<long long>(in.init),
                 Quoted(in.pattern.data(), in.pattern.size()).c_str(),
                 Quoted(in.subject.data(), in.subject.size()).c_str(), ours.c_str(), stock.c_str());
    std::abort();
  }
  return 0;
}
