// Work counted inside one library function, so that a long call still sees
// the sandbox's deadline (the interpreter looks at the clock only between
// its own instructions).
#pragma once

#include <cstddef>

struct lua_State;

namespace bv::savedvars {

class StepBudget {
 public:
  // Called every kStepsPerCheck steps; it stops the work by raising a Lua
  // error, which unwinds the caller's frames (Lua is built as C++).
  using Checkpoint = void (*)(lua_State*);

  // A step is about one pattern item tried or one byte looked at; a bulk
  // copy or compare counts one step per kBytesPerStep bytes.
  static constexpr int kStepsPerCheck = 4096;
  static constexpr size_t kBytesPerStep = 64;

  StepBudget(lua_State* L, Checkpoint checkpoint) : L_(L), checkpoint_(checkpoint) {}

  void Step() {
    if (--left_ <= 0) refill();
  }

  void Charge(size_t steps) {
    if (steps >= static_cast<size_t>(left_)) {
      refill();
    } else {
      left_ -= static_cast<int>(steps);
    }
  }

  void ChargeBytes(size_t bytes) { Charge(bytes / kBytesPerStep); }

 private:
  void refill() {
    left_ = kStepsPerCheck;
    checkpoint_(L_);
  }

  lua_State* L_;
  Checkpoint checkpoint_;
  int left_ = kStepsPerCheck;
};

}  // namespace bv::savedvars
