#include <gtest/gtest.h>

#include <string>

#include "base/str_cat.h"
#include "savedvars/load_json.h"

namespace bv::savedvars {
namespace {

// LoadJson of a source the reader gives back behind itself, against LoadJson
// of an untouched copy: the same text or the same error, and how often the
// bytes were asked for again.
struct Released {
  std::string json;
  std::string plain;
  int readsAgain = 0;
};

Released compare(const std::string& source, Result<std::string> again) {
  Released r;
  auto run = [](Result<bool> read, const std::string& out) {
    if (!read) return "error: " + read.error().message();
    return *read ? out : std::string("absent");
  };
  std::string out;
  r.plain = run(LoadJson(source, "t.lua", 0, {}, 256, "BrisvaneDB", {}, &out), out);
  std::string bytes = source;
  ReleasableSource releasable{.bytes = &bytes, .readAgain = [&]() -> Result<std::string> {
                                ++r.readsAgain;
                                return again;
                              }};
  out.clear();
  r.json = run(LoadJson(releasable, "t.lua", 0, {}, 256, "BrisvaneDB", {}, &out), out);
  return r;
}

// A data file of about 5 MB, then what follows it.
std::string largeFile(const std::string& end) {
  std::string source = "BrisvaneDB = {";
  for (int i = 0; i < 150000; ++i) {
    source += StrCat({"[", std::to_string(i * 7 % 150001), "] = {'some text', 12345, true},"});
  }
  return source + "}\n" + end;
}

TEST(ReleasableSourceTest, TheInterpreterGetsTheBytesAgainWhenTheReaderGaveThemBack) {
  // Found not to be data (or not convertible) only at the end: the
  // interpreter reads the whole file again.
  for (const std::string& end :
       {std::string("BrisvaneDB.extra = 'code'"), std::string("BrisvaneDB[3] = {1e999}"),
        std::string("BrisvaneDB[3] = function() end")}) {
    std::string source = largeFile(end);
    Released r = compare(source, source);
    EXPECT_EQ(r.readsAgain, 1) << end;
    EXPECT_EQ(r.json, r.plain) << end;
  }
  Released r =
      compare(largeFile("BrisvaneDB.extra = 'code'"), largeFile("BrisvaneDB.extra = 'code'"));
  EXPECT_NE(r.json.find(R"("extra":"code")"), std::string::npos) << r.json.substr(0, 200);
  // Its failure to read them is the result.
  r = compare(largeFile("BrisvaneDB.extra = 1"), Fail(Error::New("t.lua: changed")));
  EXPECT_EQ(r.readsAgain, 1);
  EXPECT_EQ(r.json, "error: t.lua: changed");
}

TEST(ReleasableSourceTest, NothingIsReadAgainWhenNothingWasGivenBack) {
  // A data file read whole, a small one, and code found at once.
  for (const std::string& source : {largeFile(""), std::string("BrisvaneDB = {1, x = 1e999}"),
                                    std::string("BrisvaneDB = {f()}")}) {
    Released r = compare(source, Fail(Error::New("not to be read")));
    EXPECT_EQ(r.readsAgain, 0) << source.substr(0, 40);
    EXPECT_EQ(r.json, r.plain) << source.substr(0, 40);
  }
}

}  // namespace
}  // namespace bv::savedvars
