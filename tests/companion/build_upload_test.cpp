#include "companion/build_upload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/clock.h"
#include "base/path_text.h"
#include "base/sha256.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

// A clock that rewrites a file when it is first looked at after the start of
// the conversion (the reader looks at it every so many tokens).
class RewritingClock : public FakeClock {
 public:
  RewritingClock(std::filesystem::path path, std::string bytes)
      : path_(std::move(path)), bytes_(std::move(bytes)) {}
  TimePoint Now() const override {
    if (++looks_ == 2) std::ofstream(path_, std::ios::binary) << bytes_;
    return FakeClock::Now();
  }

 private:
  std::filesystem::path path_;
  std::string bytes_;
  mutable int looks_ = 0;
};

class BuildUploadTest : public ::testing::Test {
 protected:
  SVFile write(std::string_view bytes, std::string name = "Brisvane.lua") {
    std::filesystem::path path = dir_.path() / PathFromUtf8(name);
    std::ofstream(path, std::ios::binary) << bytes;
    SVFile file;
    file.Install.Root = PathToUtf8(dir_.path());
    file.Install.Flavor = "_retail_";
    file.Account = "ACCOUNT1";
    file.Path = PathToUtf8(path);
    return file;
  }

  std::string body(std::string_view bytes, std::string_view version = "abc1234") {
    Result<BuiltUpload> built = BuildUpload(version, write(bytes));
    return built ? built->Body : "error: " + built.error().message();
  }

  testing::TempDir dir_;
};

TEST_F(BuildUploadTest, BodyIsTheRecordWithTheDatabaseEmbedded) {
  EXPECT_EQ(
      body("BrisvaneDB = {}"),
      R"({"schema":1,"companion":"abc1234","flavor":"_retail_","account":"ACCOUNT1","db":null})");
  EXPECT_EQ(body("BrisvaneDB = {b = 1, a = '<b>&', list = {0.5, 1e21, 1e-7, 12345}}"),
            R"({"schema":1,"companion":"abc1234","flavor":"_retail_","account":"ACCOUNT1",)"
            R"("db":{"a":"\u003cb\u003e\u0026","b":1,"list":[0.5,1e+21,1e-7,12345]}})");
  // Member names in byte order, whatever kind of key made them.
  EXPECT_EQ(body("BrisvaneDB = {[10] = 1, [9] = 2, B = 3, a = 4, ['\\195\\169'] = 5}"),
            R"({"schema":1,"companion":"abc1234","flavor":"_retail_","account":"ACCOUNT1",)"
            "\"db\":{\"10\":1,\"9\":2,\"B\":3,\"a\":4,\"\xc3\xa9\":5}}");
}

TEST_F(BuildUploadTest, EmptyTextsAreWrittenAsGiven) {
  SVFile file = write("BrisvaneDB = {'\\255'}");
  file.Install.Flavor = "";
  file.Account = "";
  Result<BuiltUpload> built = BuildUpload("", file);
  ASSERT_TRUE(built) << built.error().message();
  EXPECT_EQ(built->Body, R"({"schema":1,"companion":"","flavor":"","account":"","db":["\ufffd"]})");
}

TEST_F(BuildUploadTest, HashIsOfTheFilesBytes) {
  std::string bytes = "BrisvaneDB = {x = 1}\n";
  Result<BuiltUpload> first = BuildUpload("v1", write(bytes, "a.lua"));
  Result<BuiltUpload> same = BuildUpload("v2", write(bytes, "b.lua"));
  Result<BuiltUpload> changed = BuildUpload("v1", write("BrisvaneDB = {x = 2}\n", "c.lua"));
  ASSERT_TRUE(first && same && changed);
  EXPECT_EQ(first->Hash, Sha256Hex(bytes));
  EXPECT_EQ(same->Hash, first->Hash);  // not a hash of the body
  EXPECT_NE(changed->Hash, first->Hash);
}

TEST_F(BuildUploadTest, Failures) {
  SVFile missing = write("Other = {f = string.rep}");
  Result<BuiltUpload> built = BuildUpload("v", missing);
  ASSERT_FALSE(built);
  // Only the database global is converted, so Other's function is no error.
  EXPECT_EQ(built.error().message(), missing.Path + " has no BrisvaneDB");

  SVFile infinite = write("BrisvaneDB = {x = 1/0}");
  built = BuildUpload("v", infinite);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message(), "json: unsupported value: +Inf");

  SVFile broken = write("BrisvaneDB = {");
  built = BuildUpload("v", broken);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message().rfind("parse " + broken.Path + ": ", 0), 0u);

  SVFile gone = broken;
  gone.Path += ".gone";
  EXPECT_FALSE(BuildUpload("v", gone));
}

TEST_F(BuildUploadTest, FileReadAgainMustBeTheFileHashed) {
  // A large file found to be code only at its end is read again for the
  // interpreter, as the reader gave the first read's bytes back. The reader
  // gives bytes back every 16,384 tokens (one an item here), up to the last
  // 2 MB step of their address before where it is: after 32,768 tokens,
  // past 3 MB, it has given some back wherever the bytes lie; after 16,384,
  // past 1.7 MB, only where such a step falls before that point.
  std::string data = "BrisvaneDB = {";
  const std::string item = "'" + std::string(100, 't') + "',";
  for (int i = 0; i < 40000; ++i) data += item;
  data += "}\n";
  SVFile file = write(data + "BrisvaneDB.extra = 'code'");
  Result<BuiltUpload> built = BuildUpload("v", file);
  ASSERT_TRUE(built) << built.error().message();
  EXPECT_TRUE(built->Body.ends_with(R"(,"extra":"code"}})")) << built->Body.substr(0, 100);
  EXPECT_EQ(built->Hash, Sha256Hex(data + "BrisvaneDB.extra = 'code'"));

  Result<std::string> again = ReadAgain(file.Path, built->Hash);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, data + "BrisvaneDB.extra = 'code'");
  // Rewritten meanwhile, even to the same size, or gone: an error that a
  // later try may not meet.
  write(data + "BrisvaneDB.extra = 'edoc'");
  again = ReadAgain(file.Path, built->Hash);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), file.Path + ": changed while it was read");
  std::filesystem::remove(PathFromUtf8(file.Path));
  again = ReadAgain(file.Path, built->Hash);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message().find("changed"), std::string::npos);

  // Rewritten while it is converted: the upload fails, to be tried again.
  RewritingClock clock(PathFromUtf8(file.Path), data + "BrisvaneDB.extra = 'edoc'");
  write(data + "BrisvaneDB.extra = 'code'");
  savedvars::LoadOptions options;
  options.clock = &clock;
  built = BuildUpload("v", file, options);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message(), file.Path + ": changed while it was read");
  const auto* fault = As<FileFault>(built.error());
  ASSERT_NE(fault, nullptr);
  EXPECT_TRUE(fault->transient());
}

}  // namespace
}  // namespace bv
