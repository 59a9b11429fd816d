// The Lua 5.1 sandbox in which a SavedVariables file is evaluated.
//
// A fresh interpreter state with only the table and string libraries, an
// allocator that refuses to grow past a memory ceiling, and an optional
// deadline that stops running Lua code with a Lua error. Lua is built as C++,
// so a Lua error unwinds C++ frames instead of jumping over them.
#pragma once

#include <cstddef>
#include <memory>

#include "base/clock.h"
#include "base/error.h"
#include "savedvars/budget.h"

struct lua_State;

namespace bv::savedvars {

// Thrown (by the interpreter's panic handler) when a Lua error happens outside
// protected mode, which would otherwise end the process.
struct LuaPanic {};

// Owns one interpreter state and closes it when destroyed.
class Sandbox {
 public:
  Sandbox(Sandbox&&) noexcept;
  Sandbox& operator=(Sandbox&&) noexcept;
  ~Sandbox();

  lua_State* state() const;

  // From now on running Lua code fails with "time limit exceeded" once the
  // clock (which must outlive the deadline) has reached the deadline. It is
  // checked every few thousand instructions; inside one library function
  // only where that function calls CheckDeadline.
  void SetDeadline(Clock::TimePoint deadline, const Clock& clock);
  void ClearDeadline();

  // Allocations that would take the interpreter past this many bytes fail
  // with the interpreter's "not enough memory" error; 0 means no ceiling.
  void SetMemoryLimit(size_t bytes);

  struct Shared;  // what the allocator and the hook see

 private:
  friend Result<Sandbox> NewSandbox(size_t memoryLimit);
  explicit Sandbox(std::unique_ptr<Shared> shared);

  std::unique_ptr<Shared> shared_;
};

// Raises the Lua error "time limit exceeded" once the deadline of the state's
// sandbox has passed. For library functions whose own loops may run long
// (the interpreter looks at the clock only between instructions).
void CheckDeadline(lua_State* L);

// A fresh interpreter without its standard libraries but "table" and
// "string", opened in that order the way the interpreter opens its own; the
// string library's pattern functions and rep are the bounded ones of
// string_functions.h. Fails only when memory runs out.
Result<Sandbox> NewSandbox(size_t memoryLimit = kMemoryFloor);

}  // namespace bv::savedvars
