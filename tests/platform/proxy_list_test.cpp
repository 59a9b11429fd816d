/*
 * Checks the choices made from system settings before an HTTP request: which proxy serves a
 * scheme, which hosts bypass it, and which CA file to use. An empty string from the proxy or CA
 * choice means that nothing was picked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/path_text.h"
#include "platform/http_os.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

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

// "*.corp.example" is cut to "corp.example" and the space before "intranet" is trimmed; "<local>"
// and "10.*" are dropped.
TEST(ProxyListTest, BypassListKeepsLoopbackAndDropsWhatCurlCannotMatch) {
  EXPECT_EQ(NoProxyList(""), "localhost,127.0.0.1,::1");
  EXPECT_EQ(NoProxyList("<local>;*.corp.example; intranet;10.*"),
            "localhost,127.0.0.1,::1,corp.example,intranet");
}

// libcurl's own file is kept while it is there; a libcurl from another
// system gets the first place this one uses, or its own
// choice when there is none.
TEST(CaFileTest, KeepsLibcurlsFileOrPicksTheFirstPlaceThatIsThere) {
  testing::TempDir dir;
  std::string there = PathToUtf8(dir.path() / "there.pem");
  std::string second = PathToUtf8(dir.path() / "second.pem");
  std::string missing = PathToUtf8(dir.path() / "missing.pem");
  std::string folder = PathToUtf8(dir.path());
  testing::WriteAll(dir.path() / "there.pem", "x");
  testing::WriteAll(dir.path() / "second.pem", "x");
  // The order matters: picking "there" shows that a missing path and a folder are passed over and
  // that the first file wins over "second".
  std::vector<std::string_view> places = {missing, folder, there, second};
  EXPECT_EQ(PickCaFile("", places), "");
  EXPECT_EQ(PickCaFile(second, places), "");
  EXPECT_EQ(PickCaFile(missing, places), there);
  EXPECT_EQ(PickCaFile(folder, places), there);
  std::vector<std::string_view> none = {missing, folder};
  EXPECT_EQ(PickCaFile(missing, none), "");
}

}  // namespace
}  // namespace bv
