// SavedVariables files that the game wrote for widely used add-ons, kept
// beside the project's checkout (not in it): each must convert within its
// budget, and the direct reader must give what the interpreter gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "base/read_file.h"
#include "companion/build_upload.h"
#include "payload/upload.h"
#include "savedvars/to_json.h"

namespace bv {
namespace {

std::vector<std::filesystem::path> realFiles() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(PathFromUtf8(BV_REAL_SAVEDVARS_DIR), ec)) {
    if (entry.path().extension() == ".lua") files.push_back(entry.path());
  }
  return files;
}

TEST(RealFilesTest, ConvertWithinTheBudgetAndBothReadersAgree) {
  std::vector<std::filesystem::path> files = realFiles();
  if (files.empty()) GTEST_SKIP() << "no real SavedVariables files in " << BV_REAL_SAVEDVARS_DIR;
  for (const std::filesystem::path& path : files) {
    SCOPED_TRACE(PathToUtf8(path));
    SVFile file;
    file.Path = PathToUtf8(path);
    Result<BuiltUpload> built = BuildUpload("v", file);
    ASSERT_TRUE(built) << built.error().message();

    Result<std::string> source = ReadFile(path);
    ASSERT_TRUE(source);
    std::vector<std::string> db = {std::string(kDatabaseGlobal)};
    savedvars::LoadOptions options;
    Result<savedvars::Globals> direct =
        savedvars::Load(*source, "f", 0, {}, kSavedVarsDepthLimit, db, options);
    options.reader = savedvars::Reader::kInterpreterOnly;
    Result<savedvars::Globals> interpreted =
        savedvars::Load(*source, "f", 0, {}, kSavedVarsDepthLimit, db, options);
    ASSERT_TRUE(direct && interpreted);
    EXPECT_TRUE(direct->at(db[0]) == interpreted->at(db[0]));
    // The record, read in one pass, holds the interpreter's values' JSON.
    Result<std::string> json = savedvars::ToJson(interpreted->at(db[0]));
    ASSERT_TRUE(json);
    Upload upload{.Schema = 1, .Zaduvovov = "v", .Flavor = "", .Account = "", .DB = *json};
    EXPECT_TRUE(built->Body == EncodeUpload(upload));
  }
}

}  // namespace
}  // namespace bv
