// Sets (or removes) an environment variable for one test and puts the old
// value back when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/env.h"

namespace bv::testing {

class ScopedEnv {
 public:
  // value nullopt removes the variable.
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), old_(GetEnv(name_)) {
    Error err = value ? SetEnv(name_, *value) : UnsetEnv(name_);
    if (err) ADD_FAILURE() << err.message();
  }
  ~ScopedEnv() {
    Error err = old_ ? SetEnv(name_, *old_) : UnsetEnv(name_);
    if (err) ADD_FAILURE() << err.message();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace bv::testing
