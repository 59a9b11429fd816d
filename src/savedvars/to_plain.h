// Conversion of Lua values into the plain value tree.
#pragma once

#include "base/error.h"
#include "savedvars/budget.h"
#include "savedvars/value.h"

struct lua_State;

namespace bv::savedvars {

// Converts the value at the given stack index, which has depth 0; values
// deeper than the depth limit fail with "table nesting deeper than %d" (0 or
// negative: no limit but the nesting ceiling). A table whose keys are exactly
// 1..n is a list, any other non-empty table an object, an empty one none.
// Error texts carry the path to the failing value: "[3]: [name]: ...".
// Leaves the stack as it was. The state's memory ceiling should be lifted, as
// growing the stack may allocate. A budget, when given, is charged for every
// value; once it is spent the conversion fails and budget->state() says why.
Result<Value> ToPlain(lua_State* L, int index, int depthLimit, OutputBudget* budget = nullptr);

}  // namespace bv::savedvars
