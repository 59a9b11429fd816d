// The minisign format and the feed's own pieces, without the network.
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "update/feed.h"
#include "update/update_keys.h"
#include "update/version.h"

namespace bv {
namespace {

using testing::UpdateKey;

// Made by `minisign -S -s keys/test.key -m windows.json` over kMessage.
constexpr char kMessage[] = "{\"a\":1}\n";
// Belongs to kMessage byte for byte, including its final newline. The first signature covers the
// message and the last line covers the trusted comment, so neither can be edited alone.
constexpr char kSignature[] =
    "untrusted comment: signature from minisign secret key\n"
    "RUSH0gOdEo3inYz6ED9dPVc9C8PrYZ0kOY6ycjzo4bW4KnP+2mIu/294qxUfgcJ0/"
    "WT1CspsPHK46jb1aY8WnQ30ShHUtpVCZQs=\n"
    "trusted comment: timestamp:1797428643\tfile:windows.json\thashed\n"
    "jG23/fsV9R0cipVc4FcXjtviIaqIPMu0HX8+fDWFrUtGI2UsgvegISidQDgUwlLU52S5T+hcIp1eOwtpnryQDg==\n";

TEST(MinisignTest, VerifiesAndRefusesEveryChange) {
  const MinisignKey test = UpdateKey("test"), other = UpdateKey("other");
  EXPECT_EQ(test.IdText(), "9DE28D129D03D287");  // as minisign printed it
  // The wrong key comes first, so the check has to pick the key that fits instead of trying only
  // the first.
  const MinisignKey both[] = {other, test};
  auto ok = VerifyMinisign(kMessage, kSignature, both);
  ASSERT_TRUE(ok) << ok.error().message();
  // What comes back is the trusted comment without its leading label.
  EXPECT_EQ(*ok, "timestamp:1797428643\tfile:windows.json\thashed");

  std::string sig = kSignature;
  std::string changedComment = sig;
  // The replacement has the same length and keeps the four-line form, so only the signature over
  // the comment can reveal the change.
  changedComment.replace(changedComment.find("windows"), 7, "linux..");
  std::string crlf;
  for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    const char* name;
    std::string message, signature;
    std::vector<MinisignKey> keys;
    // Compared with the whole message, so a changed wording fails here too. The "three lines" case
    // cuts off the final signature and is refused for its form, before any key matters.
    std::string error;  // empty: accepted
  } cases[] = {
      {"CRLF line ends", kMessage, crlf, {test}, ""},
      {"another message", "{\"a\":2}\n", sig, {test}, "the signature does not match"},
      {"trusted comment changed", kMessage, changedComment, {test}, "the signature does not match"},
      {"key not trusted", kMessage, sig, {other}, "signed with a key this program does not trust"},
      {"no keys", kMessage, sig, {}, "signed with a key this program does not trust"},
      {"three lines",
       kMessage,
       sig.substr(0, sig.rfind("jG23")),
       {test},
       "not a minisign signature"},
      {"empty", kMessage, "", {test}, "not a minisign signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = VerifyMinisign(c.message, c.signature, c.keys);
    EXPECT_EQ(got ? "" : got.error().message(), c.error);
  }
}

TEST(MinisignTest, KeysFromFileOrLineOnly) {
  EXPECT_TRUE(ParseMinisignKey("RWSH0gOdEo3inSih2jO1FntBuj7hMf4cuej+lw8/n7XXoyPFDtWW/E/I"));
  // The same key with its last character cut off.
  EXPECT_FALSE(ParseMinisignKey("RWSH0gOdEo3inSih2jO1FntBuj7hMf4cuej+lw8/n7XXoyPFDtWW/E/"));
  EXPECT_FALSE(ParseMinisignKey(""));
  // A signature line is no key.
  EXPECT_FALSE(
      ParseMinisignKey("RUSH0gOdEo3inYz6ED9dPVc9C8PrYZ0kOY6ycjzo4bW4KnP+2mIu/294qxUfgcJ0/"
                       "WT1CspsPHK46jb1aY8WnQ30ShHUtpVCZQs="));
}

TEST(ReleaseVersionTest, ParsesAndOrders) {
  // Among these are a fifth part and a ten-digit number: a version has at most four parts, and the
  // length of a part is limited.
  for (const char* bad :
       {"", "1.", ".1", "1..2", "v1.2", "1.2.3.4.5", "1.2-beta", " 1", "1234567890"}) {
    EXPECT_FALSE(ReleaseVersion::Parse(bad)) << bad;
  }
  auto v = [](const char* t) { return *ReleaseVersion::Parse(t); };
  EXPECT_EQ(v("1.2"), v("1.2.0"));
  EXPECT_LT(v("1.2.9"), v("1.10.0"));  // by number, not by text
  EXPECT_LT(v("1.0.0"), v("1.0.0.1"));
  EXPECT_GT(v("2"), v("1.99.99"));
}

TEST(FeedTest, UtcTimes) {
  auto t = ParseUtcTime("2026-02-28T23:59:59Z");
  ASSERT_TRUE(t);
  EXPECT_EQ(UtcTimeText(*t), "2026-02-28T23:59:59Z");
  // 2026 is no leap year, so 29 February is refused rather than rolled over to March. Hour 24, a
  // missing Z, a numeric offset and a signed year are refused too, although the last has the right
  // length.
  for (const char* bad :
       {"2026-02-29T00:00:00Z", "2026-02-28 23:59:59Z", "2026-02-28T24:00:00Z",
        "2026-02-28T23:59:59", "2026-02-28T23:59:59+01:00", "+026-02-28T23:59:59Z"}) {
    EXPECT_FALSE(ParseUtcTime(bad)) << bad;
  }
}

// The function returns an error, so false means accepted. Plain http passes only for this machine
// itself, while https passes for any host and in any letter case.
TEST(FeedTest, UpdateAddresses) {
  for (const char* good : {"https://x.example/a.exe", "HTTPS://x.example", "http://127.0.0.1:80/a",
                           "http://localhost/a", "http://[::1]:8/a"}) {
    EXPECT_FALSE(CheckUpdateAddress("a", good)) << good;
  }
  // Several of these only resemble a loopback host: one continues it into a longer name, one puts
  // a user name before it, and one is a number just outside the range.
  for (const char* bad : {"http://x.example/a.exe", "ftp://x.example/a", "file:///C:/a.exe",
                          "https:///a", "http://127.0.0.1.x.example/a", "http://user@127.0.0.1/a",
                          "https://x.example/a b", "//x.example/a", "http://128.0.0.1/"}) {
    EXPECT_TRUE(CheckUpdateAddress("a", bad)) << bad;
  }
}

}  // namespace
}  // namespace bv
