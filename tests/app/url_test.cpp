/*
 * Checks which texts WebAddress accepts as web addresses: http and https ones come back as text,
 * the others as nullopt.
 */
#include "app/url.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(WebAddressTest, OnlyHttpAndHttps) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"https://example.org/device?code=AB", "https://example.org/device?code=AB"},
      {"HTTP://127.0.0.1:8080/dashboard", "http://127.0.0.1:8080/dashboard"},
      {"http://x//dashboard", "http://x//dashboard"},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ms-settings:privacy", std::nullopt},
      {"C:\\Windows\\notepad.exe", std::nullopt},
      {"/dashboard", std::nullopt},
      {"", std::nullopt},
      {"https://exa mple.org/", std::nullopt},
      {"https://example.org/\n", std::nullopt},
      {"https://example.org/%zz", std::nullopt},
      {"https://example.org/%4", std::nullopt},
      {"1http://example.org", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WebAddress(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace bv
