// The screenshot step, against the development service.
#include "base/build_info.h"
#include "companion/agent_fixture.h"
#include "companion/screenshots.h"
#include "platform/file_query.h"
#include "platform/folder_listings.h"
#include "support/disk_faults.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A 2x2 uncompressed true-colour TGA, top-left origin.
std::string TinyTga() {
  std::string t(18, '\0');
  t[2] = 2;                  // uncompressed true colour
  t[12] = 2, t[14] = 2;      // 2 x 2
  t[16] = 24, t[17] = 0x20;  // 24 bits, top-left origin
  for (int i = 0; i < 4; ++i) t += std::string("\x10\x80\xf0", 3);
  return t;
}

class AgentScreenshotTest : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    AddAddon();
    Pair();
    cfg_->SetScreenshots(true);
  }
  fs::path Dir() { return Flavor() / "Screenshots"; }
  // Writes a screenshot; `age` seconds older than the newest written.
  void WriteShot(const std::string& name, const std::string& bytes, int age = 0) {
    fs::create_directories(Dir());
    std::ofstream(Dir() / name, std::ios::binary) << bytes;
    fs::last_write_time(Dir() / name,
                        fs::file_time_type::clock::now() - std::chrono::seconds(100 + age));
  }
  size_t Uploads() {
    size_t n = 0;
    for (const auto& p : RequestPaths()) n += p == "/api/v1/screenshots";
    return n;
  }
};

TEST_F(AgentScreenshotTest, SettledShotsGoThreeAPassOldestFirst) {
  for (int i = 1; i <= 5; ++i) WriteShot("shot" + std::to_string(i) + ".tga", TinyTga(), 10 - i);
  Pass();
  EXPECT_EQ(Uploads(), 0u);  // seen once: wait for a pass without change
  Pass();
  EXPECT_EQ(Uploads(), 3u);
  EXPECT_EQ(Log(), (std::vector<std::string>{"T sent screenshot shot1.tga (0 KB)",
                                             "T sent screenshot shot2.tga (0 KB)",
                                             "T sent screenshot shot3.tga (0 KB)"}));
  Pass();
  EXPECT_EQ(Uploads(), 5u);
  EXPECT_EQ(agent_->GetStatus().Screenshots, 5);
  Pass();
  EXPECT_EQ(Uploads(), 5u);  // each once
}

TEST_F(AgentScreenshotTest, AGrowingFileWaitsUntilItHoldsStill) {
  WriteShot("a.tga", TinyTga());
  Pass();
  WriteShot("a.tga", TinyTga() + "more");
  Pass();
  EXPECT_EQ(Uploads(), 0u);
  Pass();
  EXPECT_EQ(Uploads(), 1u);
}

TEST_F(AgentScreenshotTest, CandidatesByExtensionSizeAndTime) {
  WriteShot("a.TGA", TinyTga(), 3);
  WriteShot("b.JpEg", "x", 2);
  WriteShot("c.bmp", "x");
  WriteShot("noext", "x");
  WriteShot("empty.png", "");
  fs::create_directories(Dir() / "folder.png");
  Install in{root_, "_retail_"};
  auto shots = FindScreenshots(in, {});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].Path, PathToUtf8(Dir() / "a.TGA"));
  EXPECT_TRUE(shots[0].TGA);
  EXPECT_FALSE(shots[1].TGA);
  // Strictly after the cut-off.
  EXPECT_TRUE(FindScreenshots(in, shots[1].Mod()).empty());
  EXPECT_EQ(FindScreenshots(in, shots[0].Mod() - 1ns).size(), 2u);
  EXPECT_EQ(FindScreenshots(in, shots[0].Mod()).size(), 1u);
}

// The game makes each shot as a new file (its folder's stamp changes, so a
// kept listing is taken again) and then writes it (only the file's own size
// and time change): with the listing kept, a new shot is still found at once
// and one being written is seen growing.
TEST_F(AgentScreenshotTest, KeptListingsMissNoShot) {
  WriteShot("a.tga", TinyTga(), 5);
  int looks = 0, listed = 0;
  FolderListings listings(
      {.now =
           [&] {
             auto step = std::chrono::seconds(10) * ++looks;  // each look settles the last
             return FolderListings::Times{std::chrono::steady_clock::now() + step,
                                          std::chrono::system_clock::now() + step};
           },
       .list =
           [&](const fs::path& dir) {
             ++listed;
             return ListDir(dir);
           }});
  Install in{root_, "_retail_"};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(FindScreenshots(in, {}, listings).size(), 1u);
  EXPECT_EQ(listed, 2);               // the third look took the kept listing
  std::this_thread::sleep_for(30ms);  // the next change falls in a later tick

  std::ofstream(Dir() / "b.tga", std::ios::binary) << TinyTga().substr(0, 10);  // half written
  auto shots = FindScreenshots(in, {}, listings);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].Size, 10);
  for (int i = 0; i < 2; ++i) (void)FindScreenshots(in, {}, listings);  // kept again
  const int before = listed;
  std::ofstream(Dir() / "b.tga", std::ios::binary | std::ios::app) << TinyTga().substr(10);
  shots = FindScreenshots(in, {}, listings);
  EXPECT_EQ(listed, before);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].Size, static_cast<int64_t>(TinyTga().size()));
}

TEST_F(AgentScreenshotTest, AnUnreadablePictureIsSkippedForGood) {
  WriteShot("text.jpg", "not a picture at all");
  Pass();
  Pass();
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_TRUE(Log()[0].starts_with("T screenshot " + PathToUtf8(Dir() / "text.jpg") +
                                   ": not a readable picture: "))
      << Log()[0];
  EXPECT_TRUE(Log()[0].ends_with(" (skipped)")) << Log()[0];
  Pass();
  Pass();
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(Uploads(), 0u);
}

// A screenshot that cannot be read now (held open by a capture tool or a
// virus scanner, no permission) holds back only itself: the newer ones go,
// it is tried again at each pass and logged once, and it goes once it can be
// read.
TEST_F(AgentScreenshotTest, AnUnreadableShotIsSkippedForThePassAndTriedAgain) {
  WriteShot("a.tga", TinyTga(), 2);  // the oldest: it would come first every time
  WriteShot("b.tga", TinyTga(), 1);
  WriteShot("c.tga", TinyTga(), 0);
  const std::string a = PathToUtf8(Dir() / "a.tga");
  std::shared_ptr<void> denied = testing::DenyReading(Dir() / "a.tga");
  if (!denied) GTEST_SKIP() << "no way to keep readers out of a file on this system";
  Pass();
  Pass();
  EXPECT_EQ(Uploads(), 2u);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  EXPECT_TRUE(log[0].starts_with("T screenshot " + a + ": ")) << log[0];
  EXPECT_EQ(log[1], "T sent screenshot b.tga (0 KB)");
  EXPECT_EQ(log[2], "T sent screenshot c.tga (0 KB)");
  Pass();  // tried again: no pause, and logged once
  Pass();
  EXPECT_EQ(Log().size(), 3u) << ::testing::PrintToString(Log());
  EXPECT_EQ(Uploads(), 2u);
  EXPECT_FALSE(cfg_->ShotDone(a, FindScreenshots(Install{root_, "_retail_"}, {}).at(0).Mod()));
  denied.reset();
  Pass();  // readable again: sent at once
  EXPECT_EQ(Uploads(), 3u);
  EXPECT_EQ(Log().back(), "T sent screenshot a.tga (0 KB)");
  EXPECT_EQ(agent_->GetStatus().Screenshots, 3);
}

// A screenshot removed (or moved away) between the listing and the read is
// skipped, and the next one goes.
TEST_F(AgentScreenshotTest, AShotRemovedAfterTheListingIsSkipped) {
  WriteShot("a.tga", TinyTga(), 2);
  WriteShot("b.tga", TinyTga(), 1);
  WriteShot("c.tga", TinyTga(), 0);
  Pass();
  // While the pass sends a.tga, b.tga (listed, settled) goes.
  agent_->OnStatus = [this](const Status& s) {
    std::error_code ec;
    if (s.Screenshots == 1) fs::remove(Dir() / "b.tga", ec);
  };
  Pass();
  agent_->OnStatus = nullptr;
  EXPECT_EQ(Uploads(), 2u);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0], "T sent screenshot a.tga (0 KB)");
  EXPECT_TRUE(log[1].starts_with("T screenshot " + PathToUtf8(Dir() / "b.tga") + ": ")) << log[1];
  EXPECT_EQ(log[2], "T sent screenshot c.tga (0 KB)");
  EXPECT_EQ(agent_->GetStatus().LastError, "");
}

// A screenshot that grew past the largest size after it was listed is not
// read at all (nor whole), and the next one goes.
TEST_F(AgentScreenshotTest, AShotGrownPastTheLimitAfterTheListingIsNotRead) {
  WriteShot("a.tga", TinyTga(), 2);
  WriteShot("b.tga", TinyTga(), 1);
  WriteShot("c.tga", TinyTga(), 0);
  Pass();
  agent_->OnStatus = [this](const Status& s) {
    std::error_code ec;  // sparse where the file system can: no 200 MB written
    if (s.Screenshots == 1) {
      fs::resize_file(Dir() / "b.tga", static_cast<uintmax_t>(kLargestShot) + 1, ec);
    }
  };
  Pass();
  agent_->OnStatus = nullptr;
  EXPECT_EQ(Uploads(), 2u);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  EXPECT_TRUE(log[1].starts_with("T screenshot " + PathToUtf8(Dir() / "b.tga") + ": ")) << log[1];
  EXPECT_NE(log[1].find("exceeds the limit of " + std::to_string(kLargestShot)), std::string::npos)
      << log[1];
  EXPECT_EQ(log[2], "T sent screenshot c.tga (0 KB)");
}

TEST_F(AgentScreenshotTest, AFailurePausesTheStepForAMinute) {
  WriteShot("a.tga", TinyTga());
  ASSERT_FALSE(dev_.Next(R"({"path": "/api/v1/screenshots", "status": 500, "body": "{}"})"));
  Pass();
  Pass();
  EXPECT_EQ(Uploads(), 1u);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_TRUE(Log()[0].starts_with("T screenshot ")) << Log()[0];
  clock_.Advance(59s);
  Pass();
  EXPECT_EQ(Uploads(), 1u);
  clock_.Advance(1s);
  Pass();  // still settled: sent at once
  EXPECT_EQ(Uploads(), 2u);
  EXPECT_EQ(agent_->GetStatus().Screenshots, 1);
}

TEST_F(AgentScreenshotTest, AFullGalleryPausesForAnHour) {
  ASSERT_FALSE(dev_.SetState(R"({"gallery_limit": 0})"));
  WriteShot("a.tga", TinyTga());
  Pass();
  Pass();
  EXPECT_EQ(agent_->GetStatus().LastError,
            std::string("Gallery full on ") + kServiceHost + "; screenshots paused");
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0], std::string("T screenshots: the gallery on ") + kServiceHost + " is full");
  clock_.Advance(3599s);
  Pass();
  EXPECT_EQ(Uploads(), 1u);
  clock_.Advance(1s);
  Pass();
  EXPECT_EQ(Uploads(), 2u);
}

TEST_F(AgentScreenshotTest, ARejectedTokenUnpairsAndStopsTheStep) {
  WriteShot("a.tga", TinyTga(), 1);
  WriteShot("b.tga", TinyTga(), 0);
  ASSERT_FALSE(dev_.Next(R"({"path": "/api/v1/screenshots", "status": 401, "body": "{}"})"));
  Pass();
  Pass();
  EXPECT_EQ(Uploads(), 1u);
  Status s = agent_->GetStatus();
  EXPECT_FALSE(s.Paired);
  EXPECT_EQ(s.LastError, "this PC is no longer connected to your account");
  EXPECT_EQ(s.Screenshots, 0);
  EXPECT_EQ(cfg_->DeviceToken(), "");
  // Neither shot counts as sent: both go once the PC is paired again.
  for (const Shot& shot : FindScreenshots(Install{root_, "_retail_"}, {})) {
    EXPECT_FALSE(cfg_->ShotDone(shot.Path, shot.Mod())) << shot.Path;
  }
  Pass();
  EXPECT_EQ(Uploads(), 1u);
}

// A failed SavedVariables upload holds every unforced pass back for a
// minute, the screenshot step with it.
TEST_F(AgentScreenshotTest, TheUploadHoldAlsoHoldsScreenshots) {
  WriteSv("ACC", "BrisvaneDB = {}");
  ASSERT_FALSE(dev_.Next(R"({"path": "/api/v1/sync", "status": 503, "body": "{}"})"));
  Pass();
  WriteShot("a.tga", TinyTga());
  Pass();  // the upload fails: the hold starts
  Pass();
  Pass();
  EXPECT_EQ(Uploads(), 0u);  // not even looked at: two sightings would have sent it
  clock_.Advance(61s);
  Pass();
  Pass();
  EXPECT_EQ(Uploads(), 1u);
}

TEST_F(AgentScreenshotTest, NothingIsListedWhenOffOrUnpaired) {
  WriteShot("a.tga", TinyTga());
  cfg_->SetScreenshots(false);
  Pass();
  Pass();
  cfg_->SetScreenshots(true);
  ASSERT_FALSE(cfg_->SetDeviceToken(""));
  Pass();
  Pass();
  EXPECT_EQ(Uploads(), 0u);
}

}  // namespace
}  // namespace bv
