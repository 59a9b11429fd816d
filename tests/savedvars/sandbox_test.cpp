/*
 * Checks that a new sandbox gives chunks two library tables and no other global, and that ToPlain
 * turns a Lua value into a Value tree, refuses one nested past its limit and keeps the stack
 * balanced.
 */
#include "savedvars/sandbox.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <set>
#include <string>

#include "savedvars/to_plain.h"

namespace bv::savedvars {
namespace {

TEST(SandboxTest, HoldsOnlyTheTableAndStringLibraries) {
  Result<Sandbox> sandbox = NewSandbox();
  ASSERT_TRUE(sandbox);
  lua_State* L = sandbox->state();
  std::set<std::string> globals;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    globals.insert(lua_tostring(L, -2));
    // Pops the value but leaves the key, which lua_next takes off the stack to find the entry
    // after it; at the end nothing remains.
    lua_pop(L, 1);
  }
  EXPECT_EQ(globals, (std::set<std::string>{"string", "table"}));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST(SandboxTest, ToPlainConvertsAValueOnTheStack) {
  Result<Sandbox> sandbox = NewSandbox();
  ASSERT_TRUE(sandbox);
  lua_State* L = sandbox->state();
  ASSERT_EQ(luaL_dostring(L, "v = {b = {1, 2}, a = 'x', [2.5] = false}"), 0);
  lua_getfield(L, LUA_GLOBALSINDEX, "v");
  Result<Value> value = ToPlain(L, -1, 1);  // the list's items sit at depth 2
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message(), "[b]: [1]: table nesting deeper than 1");
  value = ToPlain(L, -1, 2);
  ASSERT_TRUE(value) << value.error().message();
  EXPECT_EQ(DebugString(*value), "{2.5=false,a=\"x\",b=[1,2]}");
  EXPECT_EQ(lua_gettop(L), 1);  // the stack is left as it was
}

}  // namespace
}  // namespace bv::savedvars
