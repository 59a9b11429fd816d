// A client pointed at a fresh copy of the development service.
#pragma once

#include <gtest/gtest.h>

#include "service/client.h"
#include "support/dev_service.h"

namespace bv {

class ClientTest : public ::testing::Test {
 protected:
  virtual std::string Options() { return "{}"; }
  void SetUp() override {
    auto dev = testing::DevService::Open(Options());
    ASSERT_TRUE(dev) << dev.error().message();
    dev_ = *dev;
    client_ = NewClient(dev_.base() + "/", "abc1234");
  }
  // The one recorded request, checked to be the only one.
  Json Only() {
    auto seen = dev_.Requests();
    EXPECT_TRUE(seen) << seen.error().message();
    if (!seen || seen->size() != 1) {
      ADD_FAILURE() << "want exactly one request, got " << (seen ? seen->dump() : "none");
      return Json::object({{"headers", Json::array()}, {"body", ""}, {"query", ""}});
    }
    return (*seen)[0];
  }

  testing::DevService dev_;
  Client client_;
};

}  // namespace bv
