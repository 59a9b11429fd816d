/*
 * An Error is treated as an optional chain of causes: wrapping puts context in front of the
 * message, while Is and As search the chain by identity and by type. Result comes last, holding
 * either a value or the failure.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

const Error errSentinel = Error::New("the sentinel");

// The base class gets the text and the field keeps the number, so a caller that finds this type
// through As need not parse the message.
struct CodeError : ErrorData {
  CodeError(int code) : ErrorData("code " + std::to_string(code)), code(code) {}
  int code;
};

TEST(ErrorTest, EmptyErrorIsSuccess) {
  Error ok;
  EXPECT_FALSE(ok);
  EXPECT_EQ(ok.message(), "");
  // Wrapping success gives success, so a returned error can be wrapped without testing it first.
  EXPECT_FALSE(Wrap(ok, "context"));
}

TEST(ErrorTest, WrapKeepsCauseReachable) {
  Error err = Wrap(Wrap(errSentinel, "parse a.lua"), "sync a");
  EXPECT_EQ(err.message(), "sync a: parse a.lua: the sentinel");
  EXPECT_TRUE(Is(err, errSentinel));
  EXPECT_FALSE(Is(err, Error::New("the sentinel")));  // identity, not text
}

TEST(ErrorTest, WrapTextKeepsOnlyTheSentinel) {
  Error typed = Error::Make<CodeError>(7);
  // Only the text of the second error goes into the message; the error itself does not join the
  // chain, so neither Is nor As finds it.
  Error err = WrapText(errSentinel, typed);
  EXPECT_EQ(err.message(), "the sentinel: code 7");
  EXPECT_TRUE(Is(err, errSentinel));
  EXPECT_FALSE(Is(err, typed));
  EXPECT_EQ(As<CodeError>(err), nullptr);
}

TEST(ErrorTest, AsFindsTypedErrorInChain) {
  Error err = Wrap(Error::Make<CodeError>(404), "fetch");
  const CodeError* code = As<CodeError>(err);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->code, 404);
  EXPECT_EQ(As<CodeError>(errSentinel), nullptr);
}

TEST(ErrorTest, ResultCarriesValueOrError) {
  auto half = [](int n) -> Result<int> {
    if (n % 2) return Fail("odd number");
    return n / 2;
  };
  EXPECT_EQ(half(4).value(), 2);
  EXPECT_EQ(half(3).error().message(), "odd number");
}

}  // namespace
}  // namespace bv
