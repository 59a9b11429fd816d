// What a Lua call returned or raised, in words that compare equal exactly
// when the results do. Shared by the string-function comparison test and its
// fuzz target, which run one call in the stock library and in the sandbox.
#pragma once

#include <lua.hpp>

#include <cstdio>
#include <string>

namespace bv::savedvars::testing {

// Bytes in double quotes, anything not printable ASCII as \ddd.
inline std::string Quoted(const char* bytes, size_t size) {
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

// The error on top of the stack.
inline std::string ErrorText(lua_State* L) {
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  return text != nullptr ? "error: " + Quoted(text, size)
                         : std::string("error object: ") + luaL_typename(L, -1);
}

std::string Describe(lua_State* L, int index, int mostCalls);

// Each value from `first` to the top, followed by a space.
inline std::string DescribeFrom(lua_State* L, int first, int mostCalls) {
  std::string out;
  for (int i = first; i <= lua_gettop(L); ++i) out += Describe(L, i, mostCalls) + " ";
  return out;
}

// A function (what gmatch returns) is described by what it yields when
// called until it yields nothing or fails, at most mostCalls times.
inline std::string DescribeIterator(lua_State* L, int index, int mostCalls) {
  std::string out = "each{";
  for (int call = 0; call < mostCalls; ++call) {
    const int base = lua_gettop(L);
    lua_pushvalue(L, index);
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
      out += ErrorText(L);
      lua_settop(L, base);
      break;
    }
    const bool done = lua_gettop(L) == base || lua_isnil(L, base + 1);
    if (!done) {
      out += '(';  // appended piece by piece: MinGW g++ 12 warns falsely on "(" + ...
      out += DescribeFrom(L, base + 1, mostCalls);
      out += ')';
    }
    lua_settop(L, base);
    if (done) break;
  }
  return out + "}";
}

inline std::string Describe(lua_State* L, int index, int mostCalls) {
  switch (lua_type(L, index)) {
    case LUA_TNIL:
      return "nil";
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER: {
      lua_pushvalue(L, index);
      std::string text = std::string("n:") + lua_tostring(L, -1);
      lua_pop(L, 1);
      return text;
    }
    case LUA_TSTRING: {
      size_t size = 0;
      const char* bytes = lua_tolstring(L, index, &size);
      return Quoted(bytes, size);
    }
    case LUA_TFUNCTION:
      return DescribeIterator(L, index, mostCalls);
    default:
      return luaL_typename(L, index);
  }
}

}  // namespace bv::savedvars::testing
