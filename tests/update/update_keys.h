// The tests' key pairs (keys/): "test" signs the development service's feeds
// and is trusted by test builds only; "other" stands for a key the program
// does not trust, such as a release build's own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/path_text.h"
#include "base/read_file.h"
#include "update/minisign.h"

namespace bv::testing {

inline MinisignKey UpdateKey(const std::string& name) {
  Result<std::string> text =
      ReadFile(PathFromUtf8(std::string(BV_UPDATE_KEYS_DIR) + "/" + name + ".pub"));
  EXPECT_TRUE(text) << text.error().message();
  Result<MinisignKey> key = text ? ParseMinisignKey(*text) : Fail(text.error());
  EXPECT_TRUE(key) << key.error().message();
  return key ? *key : MinisignKey{};
}

}  // namespace bv::testing
