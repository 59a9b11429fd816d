#include "companion/build_upload.h"

#include <utility>

#include "base/path_text.h"
#include "base/read_file.h"
#include "base/sha256.h"
#include "base/str_cat.h"
#include "payload/upload.h"
#include "savedvars/to_json.h"

namespace bv {

Result<BuiltUpload> BuildUpload(std::string_view version, const SVFile& file,
                                const savedvars::LoadOptions& options) {
  BuiltUpload built;
  std::string db;
  {
    // Each stage's input is dropped as soon as the next one has its result,
    // so a large file is held at most twice over.
    savedvars::Globals globals;
    size_t fileSize = 0;
    {
      Result<std::string> bytes = ReadFile(PathFromUtf8(file.Path));
      if (!bytes) return Fail(bytes.error());
      built.Hash = Sha256Hex(*bytes);
      fileSize = bytes->size();
      Result<savedvars::Globals> loaded =
          savedvars::Load(*bytes, file.Path, kSavedVarsByteLimit, kSavedVarsTimeLimit,
                          kSavedVarsDepthLimit, {std::string(kDatabaseGlobal)}, options);
      if (!loaded) return Fail(loaded.error());
      globals = std::move(*loaded);
    }
    auto entry = globals.find(kDatabaseGlobal);
    if (entry == globals.end()) {
      return Fail(StrCat({file.Path, " has no ", kDatabaseGlobal}));
    }
    Result<std::string> json = savedvars::ToJson(entry->second, fileSize);
    if (!json) return Fail(json.error());
    db = std::move(*json);
  }
  Upload upload{.Schema = 1,
                .Zaduvovov = std::string(version),
                .Flavor = file.Install.Flavor,
                .Account = file.Account,
                .DB = std::move(db)};
  built.Body = EncodeUpload(upload);
  return built;
}

}  // namespace bv
