// svdump: prints the upload record that the program would send for a
// SavedVariables file, and nothing else, on standard output.
//
//   svdump [--version TEXT] [--flavor NAME] [--account NAME] [--gzip] FILE
//
// --gzip writes the record gzip-compressed, as an upload sends it (for
// measuring the whole path).
//
// Without --flavor and --account they are taken from the file's place in the
// game's folders (<flavor>/WTF/Account/<account>/SavedVariables/FILE), when it
// has one. On failure the error goes to standard error and the exit status
// is 1.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/build_info.h"
#include "base/gzip.h"
#include "base/path_text.h"
#include "companion/build_upload.h"
#include "platform/process.h"

namespace {

constexpr char kUsage[] =
    "usage: svdump [--version TEXT] [--flavor NAME] [--account NAME] [--gzip] FILE";

int fail(const std::string& message) {
  std::fprintf(stderr, "svdump: %s\n", message.c_str());
  return 1;
}

// Flavor and account from .../<flavor>/WTF/Account/<account>/SavedVariables/<file>.
void fromPlace(const std::filesystem::path& file, std::string* flavor, std::string* account) {
  std::vector<std::string> parts;
  for (const auto& part : std::filesystem::absolute(file).lexically_normal()) {
    parts.push_back(bv::PathToUtf8(part));
  }
  size_t n = parts.size();
  if (n < 6 || parts[n - 2] != "SavedVariables" || parts[n - 4] != "Account" ||
      parts[n - 5] != "WTF") {
    return;
  }
  if (flavor->empty()) *flavor = parts[n - 6];
  if (account->empty()) *account = parts[n - 3];
}

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 arguments (on Windows argv is in the ANSI code page).
  const std::vector<std::string> args = bv::ProcessArgs(argc, argv);
  std::string version = bv::kVersion, flavor, account, file;
  bool flavorGiven = false, accountGiven = false, gzip = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--version") {
      ok = value(&version);
    } else if (arg == "--flavor") {
      ok = value(&flavor);
      flavorGiven = true;
    } else if (arg == "--account") {
      ok = value(&account);
      accountGiven = true;
    } else if (arg == "--gzip") {
      gzip = true;
    } else if (arg.starts_with("--") || !file.empty()) {
      ok = false;
    } else {
      file = arg;
    }
    if (!ok) return fail(kUsage);
  }
  if (file.empty()) return fail(kUsage);

  bv::SVFile sv;
  sv.Path = file;
  if (!flavorGiven || !accountGiven) {
    std::string placeFlavor, placeAccount;
    fromPlace(bv::PathFromUtf8(file), &placeFlavor, &placeAccount);
    if (!flavorGiven) flavor = placeFlavor;
    if (!accountGiven) account = placeAccount;
  }
  sv.Install.Flavor = flavor;
  sv.Account = account;

  bv::Result<bv::BuiltUpload> built = bv::BuildUpload(version, sv);
  if (!built) return fail(built.error().message());
  if (gzip) {
    bv::Result<std::string> compressed = bv::GzipCompress(built->Body);
    if (!compressed) return fail(compressed.error().message());
    built->Body = std::move(*compressed);
  }
  if (std::fwrite(built->Body.data(), 1, built->Body.size(), stdout) != built->Body.size() ||
      std::fflush(stdout) != 0) {
    return fail("cannot write the output");
  }
  return 0;
}
