// Certificate checking is always on: a server with a certificate that no
// trusted authority signed is refused. (Linux only: Schannel under Wine
// accepts any certificate.)
#include <gtest/gtest.h>

#include "platform/http.h"
#include "support/dev_service.h"

namespace bv {
namespace {

TEST(HttpTlsTest, UntrustedCertificateIsRefused) {
  auto base = testing::DevService::TlsBase();
  ASSERT_TRUE(base) << base.error().message();
  HttpClient http;
  HttpRequest req;
  req.method = "GET";
  req.url = *base + "/api/v1/data.lua";
  req.headers.push_back({"User-Agent", "BrisvaneCompanion/test"});
  req.body_limit = [](int) { return size_t{1000}; };
  auto resp = http.Do(Context::Background(), req);
  ASSERT_FALSE(resp) << "status " << resp->status;
  EXPECT_NE(resp.error().message().find("certificate"), std::string::npos)
      << resp.error().message();
}

}  // namespace
}  // namespace bv
