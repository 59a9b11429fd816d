// The sandbox's string.find, match, gmatch, gsub and rep: Lua 5.1's
// behaviour, except that matching nests at most kMaxPatternDepth deep
// ("pattern too complex"), long work inside one call stops at the sandbox's
// deadline ("time limit exceeded"), and string.rep builds its result through
// the interpreter's allocator, so the memory ceiling applies.
#pragma once

struct lua_State;

namespace bv::savedvars {

// Replaces those functions (and gfind, Lua 5.1's old name for gmatch, when
// present) in the string library's table at `index`. The state must be one
// made by NewSandbox: the functions look at its deadline.
void ReplaceStringFunctions(lua_State* L, int index);

}  // namespace bv::savedvars
