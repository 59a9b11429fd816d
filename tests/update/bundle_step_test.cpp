// The Linux bundle's install step on a real folder: a release unpacked
// beside the running version, its program run for real (a shell script
// standing for it), the link swapped, the old folders removed at the next
// start; and each way it fails leaves the link and the running version as
// they were, reported through the install step as on Windows.
#include "update/bundle_step.h"

#include <gtest/gtest.h>

#include "base/gzip.h"
#include "base/read_file.h"
#include "base/sha256.h"
#include "platform/files.h"
#include "platform/installed_copy.h"
#include "support/tar_builder.h"
#include "support/temp_dir.h"
#include "update/install_step.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TarBuilder;

std::string script(const std::string& body) { return "#!/bin/sh\n" + body + "\n"; }

// The release's archive: one folder holding the program and a library.
std::string bundleOf(const std::string& program, const std::string& top = "BC-1.0.1-linux") {
  std::string tar = TarBuilder()
                        .Folder(top + "/")
                        .File(top + "/BrisvaneCompanion", program, 0755)
                        .Folder(top + "/lib/")
                        .File(top + "/lib/libx.so.1", "ELF 1.0.1")
                        .Link(top + "/lib/libx.so", "libx.so.1")
                        .File(top + "/install", script("exit 0"), 0755)
                        .Done();
  return *GzipCompress(tar);
}

const std::string kGoodProgram = script("echo 'Brisvane Zaduvovov 1.0.1 (abc1234)'");

class BundleStepTest : public ::testing::Test {
 protected:
  BundleStepTest() {
    fs::create_directories(versions_ / "1.0.0");
    EXPECT_FALSE(WriteFileAtomic(versions_ / "1.0.0" / "BrisvaneCompanion", "old"));
    fs::create_symlink("BrisvaneCompanion.versions/1.0.0", link_);
    updater_ = std::make_unique<BundleUpdater>(
        link_, versions_,
        [](const fs::path& p, const std::vector<std::string>& a) {
          return ProgramOutput(p, a, 2s);
        },
        log_);
  }

  fs::path Download(const std::string& bytes) {
    const fs::path at = dir_.path() / "update-bundle.tar.gz";
    EXPECT_FALSE(WriteFileAtomic(at, bytes));
    return at;
  }

  std::string LinkTarget() { return fs::read_symlink(link_).string(); }

  // What is in the versions folder, sorted.
  std::vector<std::string> Versions() {
    std::vector<std::string> names;
    for (const auto& d : fs::directory_iterator(versions_)) names.push_back(d.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir_;
  const fs::path link_ = dir_.path() / "BrisvaneCompanion";
  const fs::path versions_ = dir_.path() / "BrisvaneCompanion.versions";
  std::shared_ptr<Logger> log_ = Logger::Discard();
  std::unique_ptr<BundleUpdater> updater_;
};

TEST_F(BundleStepTest, UnpacksChecksAndSwapsTheLinkThenTheNextStartRemovesTheOld) {
  Result<fs::path> program = updater_->Install(Download(bundleOf(kGoodProgram)), "1.0.1");
  ASSERT_TRUE(program) << program.error().message();
  EXPECT_EQ(*program, link_ / "BrisvaneCompanion");
  EXPECT_EQ(LinkTarget(), "BrisvaneCompanion.versions/1.0.1");  // relative: the folder may move
  EXPECT_EQ(*ReadFile(link_ / "lib" / "libx.so"), "ELF 1.0.1");
  EXPECT_TRUE(fs::status(link_ / "BrisvaneCompanion").permissions() == fs::perms(0755));
  EXPECT_TRUE(fs::status(link_ / "lib" / "libx.so.1").permissions() == fs::perms(0644));
  EXPECT_EQ(Versions(), (std::vector<std::string>{"1.0.0", "1.0.1"}));  // the old one still runs

  // The new one could not be started after all: back to the old.
  EXPECT_FALSE(updater_->Revert());
  EXPECT_EQ(LinkTarget(), "BrisvaneCompanion.versions/1.0.0");
  ASSERT_TRUE(updater_->Install(Download(bundleOf(kGoodProgram)), "1.0.1"));

  // The new version's start removes the folders before it, never its own.
  updater_->RemoveOld();
  EXPECT_EQ(Versions(), (std::vector<std::string>{"1.0.1"}));
  EXPECT_EQ(LinkTarget(), "BrisvaneCompanion.versions/1.0.1");
}

TEST_F(BundleStepTest, EveryFailureLeavesTheRunningVersionAndNothingUnpacked) {
  struct Case {
    const char* name;
    std::string download;
    const char* says;
  };
  const Case cases[] = {
      {"prints another version", bundleOf(script("echo 'Brisvane Zaduvovov 1.0.0 (abc)'")),
       "not version 1.0.1"},
      {"prints nothing", bundleOf(script("true")), "not version 1.0.1"},
      {"fails", bundleOf(script("echo 'Brisvane Zaduvovov 1.0.1 (a)'; exit 3")), "(exit 3)"},
      {"hangs", bundleOf(script("exec sleep 30")), "no answer in 2 s"},
      {"cannot run",
       bundleOf("\x7f"
                "ELF not really"),
       "did not start"},
      {"not gzip", "PK\x03\x04 a zip", "cannot unpack"},
      {"no program", *GzipCompress(TarBuilder().Folder("top/").File("top/x", "y").Done()),
       "did not start"},
      {"two folders",
       *GzipCompress(
           TarBuilder().File("a/BrisvaneCompanion", kGoodProgram, 0755).File("b/x", "y").Done()),
       "more than one folder"},
      {"an entry leaving the folder",
       *GzipCompress(TarBuilder()
                         .File("top/BrisvaneCompanion", kGoodProgram, 0755)
                         .File("top/../../escaped", "y")
                         .Done()),
       "\"..\" component"},
      {"a file written through a link",
       *GzipCompress(TarBuilder()
                         .Folder("top/")
                         .Link("top/lib", ".")
                         .File("top/lib/BrisvaneCompanion", kGoodProgram, 0755)
                         .Done()),
       "inside a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<fs::path> got = updater_->Install(Download(c.download), "1.0.1");
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message().find(c.says), std::string::npos) << got.error().message();
    EXPECT_EQ(LinkTarget(), "BrisvaneCompanion.versions/1.0.0");
    EXPECT_EQ(Versions(), (std::vector<std::string>{"1.0.0"}));
    EXPECT_FALSE(fs::exists(dir_.path() / "escaped"));
  }
}

// Driven by the install step as the program does: a failure keeps the old
// version, is told at once and not tried again by itself at the next start;
// a success is logged as installed at the new version's start.
TEST_F(BundleStepTest, TheInstallStepReportsAsOnWindows) {
  const fs::path updates = dir_.path() / "updates";
  std::string served = bundleOf(script("echo 'Brisvane Zaduvovov 1.0.0 (abc)'"));
  std::vector<std::string> failures;
  auto make = [&](const std::string& running) {
    InstallSteps steps{
        .download = [&](const Context&, const Release&,
                        const fs::path& path) { return WriteFileAtomic(path, served); },
        .gameRunning = []() -> Result<bool> { return false; },
        .startInstaller =
            [&](const fs::path& download, const std::string& version) {
              Result<fs::path> p = updater_->Install(download, version);
              return p ? Error() : p.error();
            },
        .automatic = [] { return true; },
        .installerRunning = [] { return false; },
    };
    auto installer = std::make_unique<UpdateInstaller>(updates, running, std::move(steps), log_,
                                                       RealClock(), kGamePoll, kBundleDownloadName);
    installer->OnFailed = [&](const InstallFailure& f) {
      failures.push_back(f.version + ": " + f.why);
    };
    return installer;
  };
  auto release = [&] {
    Release r;
    r.version = *ReleaseVersion::Parse("1.0.1");
    r.size = served.size();
    r.sha256 = Sha256Hex(served);
    return r;
  };

  std::unique_ptr<UpdateInstaller> installer = make("1.0.0");
  EXPECT_FALSE(installer->LastInstall());
  ASSERT_TRUE(installer->Offer(Context::Background(), release()));
  EXPECT_TRUE(fs::exists(updates / kBundleDownloadName));
  EXPECT_TRUE(installer->InstallNow());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("1.0.1: the new program says"), std::string::npos) << failures[0];
  EXPECT_EQ(LinkTarget(), "BrisvaneCompanion.versions/1.0.0");
  EXPECT_EQ(*ReadFile(updates / kInstallFailedName), "1.0.1\n");

  // A good release of the same number, installed; the new version's start
  // says so and clears the download and the markers.
  served = bundleOf(kGoodProgram);
  installer = make("1.0.0");
  EXPECT_FALSE(installer->LastInstall());
  ASSERT_TRUE(installer->Offer(Context::Background(), release()));
  EXPECT_FALSE(installer->InstallNow());
  EXPECT_EQ(LinkTarget(), "BrisvaneCompanion.versions/1.0.1");
  installer = make("1.0.1");
  EXPECT_FALSE(installer->LastInstall());
  EXPECT_FALSE(fs::exists(updates / kBundleDownloadName));
  EXPECT_FALSE(fs::exists(updates / kInstallingName));
  EXPECT_FALSE(fs::exists(updates / kInstallFailedName));
  EXPECT_EQ(failures.size(), 1u);
}

}  // namespace
}  // namespace bv
