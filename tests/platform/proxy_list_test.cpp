#include <gtest/gtest.h>

#include "platform/http_os.h"

namespace bv {
namespace {

TEST(ProxyListTest, PicksTheEntryForTheScheme) {
  struct Case {
    const char* list;
    const char* scheme;
    const char* want;
  } cases[] = {
      {"", "https", ""},
      {"proxy:8080", "https", "http://proxy:8080"},
      {"http=a:80;https=b:443", "https", "http://b:443"},
      {"http=a:80;https=b:443", "http", "http://a:80"},
      {"HTTPS=b:443", "https", "http://b:443"},
      {"ftp=c:21", "https", ""},
      {"socks=s:1080 http=a:80", "https", ""},
      {"http://full:3128", "http", "http://full:3128"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PickProxy(c.list, c.scheme), c.want) << c.list << " / " << c.scheme;
  }
}

TEST(ProxyListTest, BypassListKeepsLoopbackAndDropsWhatCurlCannotMatch) {
  EXPECT_EQ(NoProxyList(""), "localhost,127.0.0.1,::1");
  EXPECT_EQ(NoProxyList("<local>;*.corp.example; intranet;10.*"),
            "localhost,127.0.0.1,::1,corp.example,intranet");
}

}  // namespace
}  // namespace bv
