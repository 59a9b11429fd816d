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

#include "savedvars/sandbox.h"
#include "support/ticking_clock.h"

namespace {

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

std::string quoted(const char* bytes, size_t size) {
  std::string out = "\"";
  for (size_t i = 0; i < size; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03u", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string describe(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL:
      return "nil";
    case LUA_TNUMBER: {
      lua_pushvalue(L, index);
      std::string text = std::string("n:") + lua_tostring(L, -1);
      lua_pop(L, 1);
      return text;
    }
    case LUA_TSTRING: {
      size_t size = 0;
      const char* bytes = lua_tolstring(L, index, &size);
      return quoted(bytes, size);
    }
    default:
      return luaL_typename(L, index);
  }
}

std::string errorText(lua_State* L) {
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  return text != nullptr ? "error: " + quoted(text, size)
                         : std::string("error object: ") + luaL_typename(L, -1);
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
    out = errorText(L);
  } else {
    for (int i = base + 1; i <= lua_gettop(L); ++i) out += describe(L, i) + " ";
  }
  lua_settop(L, base);
  return out;
}

// The gmatch iterator, called until it yields nothing or fails.
std::string gmatchAll(lua_State* L, int base, const Input& in) {
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "gmatch");
  lua_remove(L, -2);
  lua_pushlstring(L, in.subject.data(), in.subject.size());
  lua_pushlstring(L, in.pattern.data(), in.pattern.size());
  if (lua_pcall(L, 2, 1, 0) != 0) {
    std::string out = errorText(L);
    lua_settop(L, base);
    return out;
  }
  std::string out = "each{";
  for (int call = 0; call < kMostIterations; ++call) {
    lua_pushvalue(L, base + 1);
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
      out += errorText(L);
      break;
    }
    const bool done = lua_gettop(L) == base + 1 || lua_isnil(L, base + 2);
    if (!done) {
      out += "(";
      for (int i = base + 2; i <= lua_gettop(L); ++i) out += describe(L, i) + " ";
      out += ")";
    }
    lua_settop(L, base + 1);
    if (done) break;
  }
  lua_settop(L, base);
  return out + "}";
}

std::string run(lua_State* L, const Input& in) {
  const int base = lua_gettop(L);
  if (in.call == Call::kGmatch) return gmatchAll(L, base, in);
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
      break;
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
                 quoted(in.pattern.data(), in.pattern.size()).c_str(),
                 quoted(in.subject.data(), in.subject.size()).c_str(), ours.c_str(), stock.c_str());
    std::abort();
  }
  return 0;
}
