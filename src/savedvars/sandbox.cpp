/*
 * Runs Lua behind an allocator and a count hook that share one Shared block, which the state
 * carries as its allocator's user data. That is how a function holding only a lua_State can reach
 * the deadline. NewSandbox sets the ceiling before creating the state, so even the first
 * allocations count, then opens the libraries in a protected call. SetDeadline arms the hook and
 * ClearDeadline removes it, while the memory limit applies from the next allocation that grows.
 */
#include "savedvars/sandbox.h"

#include <lua.hpp>

#include <cstdlib>

#include "savedvars/lua_heap.h"
#include "savedvars/string_functions.h"

namespace bv::savedvars {

namespace {

// Instructions between two looks at the clock.
constexpr int kHookInterval = 10000;

}  // namespace

// Lua keeps a raw pointer to this block, so it lives on the heap: moving a Sandbox hands over the
// pointer and the address stays the same.
struct Sandbox::Shared {
  LuaHeap heap;  // outlives the state, which is closed first
  lua_State* state = nullptr;
  size_t used = 0;
  size_t limit = 0;  // 0: none
  bool hasDeadline = false;
  Clock::TimePoint deadline;
  const Clock* clock = nullptr;
};

namespace {

// Lua's allocator protocol: a null block asks for new memory, a new size of 0 frees. The used
// count changes only once the heap has done its part, so a refused request leaves it as it was.
void* allocate(void* ud, void* block, size_t oldSize, size_t newSize) {
  auto* shared = static_cast<Sandbox::Shared*>(ud);
  if (block == nullptr) oldSize = 0;
  if (newSize == 0) {
    shared->heap.Resize(block, oldSize, 0);
    shared->used -= oldSize;
    return nullptr;
  }
  // Growing past the ceiling is refused; shrinking must always succeed.
  if (newSize > oldSize && shared->limit != 0 &&
      (newSize - oldSize > shared->limit || shared->used + (newSize - oldSize) > shared->limit)) {
    // With limit 100 and used 80, growing a block from 10 to 40 needs 30 more, which makes 110 and
    // is refused. Lua turns the null into its memory error.
    return nullptr;
  }
  void* grown = shared->heap.Resize(block, oldSize, newSize);
  if (grown == nullptr) return nullptr;
  shared->used = shared->used - oldSize + newSize;
  return grown;
}

void checkDeadline(lua_State* L, lua_Debug*) { CheckDeadline(L); }

// A Lua error outside protected mode would end the process; this turns it
// into a C++ exception that the caller's guard catches instead.
int panic(lua_State*) { throw LuaPanic{}; }

int openLibraries(lua_State* L) {
  const luaL_Reg libraries[] = {{LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string}};
  for (const luaL_Reg& library : libraries) {
    lua_pushcfunction(L, library.func);
    lua_pushstring(L, library.name);
    lua_call(L, 1, 0);
  }
  lua_getfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
  // Must follow the loop, since the string table at -1 exists only once its library has been
  // opened.
  ReplaceStringFunctions(L, -1);
  lua_pop(L, 1);
  return 0;
}

}  // namespace

void CheckDeadline(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  auto* shared = static_cast<Sandbox::Shared*>(ud);
  // The clock pointer is null while no deadline is set, so hasDeadline has to be tested first.
  if (shared->hasDeadline && shared->clock->Now() >= shared->deadline) {
    luaL_error(L, "time limit exceeded");
  }
}

Sandbox::Sandbox(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
Sandbox::Sandbox(Sandbox&&) noexcept = default;
Sandbox& Sandbox::operator=(Sandbox&& other) noexcept {
  if (this != &other) {
    // Closing frees every Lua object through the allocator, so it must happen while the old Shared
    // still exists. A moved-from Sandbox holds null and is skipped.
    if (shared_ && shared_->state) lua_close(shared_->state);
    shared_ = std::move(other.shared_);
  }
  return *this;
}
Sandbox::~Sandbox() {
  if (shared_ && shared_->state) lua_close(shared_->state);
}

lua_State* Sandbox::state() const { return shared_->state; }

void Sandbox::SetDeadline(Clock::TimePoint deadline, const Clock& clock) {
  shared_->deadline = deadline;
  shared_->clock = &clock;
  shared_->hasDeadline = true;
  lua_sethook(shared_->state, checkDeadline, LUA_MASKCOUNT, kHookInterval);
}

void Sandbox::ClearDeadline() {
  lua_sethook(shared_->state, nullptr, 0, 0);
  shared_->hasDeadline = false;
  shared_->clock = nullptr;
}

void Sandbox::SetMemoryLimit(size_t bytes) { shared_->limit = bytes; }

Result<Sandbox> NewSandbox(size_t memoryLimit) {
  auto shared = std::make_unique<Sandbox::Shared>();
  shared->limit = memoryLimit;
  shared->state = lua_newstate(allocate, shared.get());
  if (shared->state == nullptr) return Fail("not enough memory");
  // Wrapped before the libraries open, so that each later return closes the state through the
  // destructor.
  Sandbox sandbox(std::move(shared));
  lua_atpanic(sandbox.state(), panic);
  if (lua_cpcall(sandbox.state(), openLibraries, nullptr) != 0) {
    // The message is copied into a std::string because its bytes belong to the state, which closes
    // on return.
    std::string message = lua_isstring(sandbox.state(), -1) ? lua_tostring(sandbox.state(), -1)
                                                            : "cannot open the libraries";
    return Fail(message);
  }
  return sandbox;
}

}  // namespace bv::savedvars
