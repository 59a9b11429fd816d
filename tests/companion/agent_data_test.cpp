// Keeping Data.lua and Plan.lua current, against the development service.
#include "base/read_file.h"
#include "base/sha256.h"
#include "companion/agent_fixture.h"
#include "platform/files.h"
#include "support/disk_faults.h"
#include "support/file_helpers.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

class AgentDataTest : public AgentFixture {
 protected:
  std::string ServiceOptions() override {
    return R"({"data_lua": "Community = 1\n", "plan_lua": "Plan = 1\n"})";
  }
  fs::path DataDir(const std::string& flavor = "_retail_") {
    return Flavor(flavor) / "Interface" / "AddOns" / "Brisvane_Data";
  }
  void MakeDataDir(const std::string& flavor = "_retail_") {
    AddAddon(flavor);
    fs::create_directories(DataDir(flavor));
  }
  std::string Read(const fs::path& p) {
    auto text = ReadFile(p);
    return text ? *text : "<missing>";
  }
  // The If-None-Match header of each request, or "-" when none was sent.
  std::vector<std::string> Offered() {
    std::vector<std::string> out;
    auto seen = dev_.Requests();
    if (!seen) return out;
    for (const Json& r : *seen) {
      auto v = testing::HeaderValues(r, "If-None-Match");
      out.push_back(v.empty() ? "-" : v[0]);
    }
    return out;
  }
  void RefreshData() { Peer().RefreshData(Context::Background()); }
  void RefreshPlan() { Peer().RefreshPlan(Context::Background()); }
};

TEST_F(AgentDataTest, DownloadsOnceThenOnlyWhenChanged) {
  MakeDataDir();
  RefreshData();
  fs::path data = DataDir() / "Data.lua";
  EXPECT_EQ(Read(data), "Community = 1\n");
  std::string path = PathToUtf8(data);
  EXPECT_EQ(Log(), std::vector<std::string>{"T updated " + path});
  EXPECT_EQ(cfg_->DataHash(path), Sha256Hex("Community = 1\n"));
  std::string etag = cfg_->DataETag(path);
  EXPECT_FALSE(etag.empty());

  ClearLog();
  RefreshData();  // unchanged: 304, nothing written or logged
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Offered(), (std::vector<std::string>{"-", etag}));

  ASSERT_FALSE(dev_.SetState(R"({"data_lua": "Community = 2\n"})"));
  RefreshData();
  EXPECT_EQ(Read(data), "Community = 2\n");
}

TEST_F(AgentDataTest, AFileEditedOnDiskIsFetchedInFullAndRestored) {
  MakeDataDir();
  RefreshData();
  fs::path data = DataDir() / "Data.lua";
  std::ofstream(data, std::ios::binary) << "edited";
  RefreshData();
  EXPECT_EQ(Offered(), (std::vector<std::string>{"-", "-"}));
  EXPECT_EQ(Read(data), "Community = 1\n");
}

TEST_F(AgentDataTest, SwitchesAndPairingDecideWhatIsFetched) {
  MakeDataDir();
  cfg_->SetFlags(true, false);
  RefreshData();
  RefreshPlan();  // not paired
  EXPECT_TRUE(RequestPaths().empty());
  Pair();
  RefreshPlan();  // the plan ignores the community-data switch
  EXPECT_EQ(RequestPaths(), std::vector<std::string>{"/api/v1/plan.lua"});
  EXPECT_EQ(Read(DataDir() / "Plan.lua"), "Plan = 1\n");
  EXPECT_EQ(Read(DataDir() / "Data.lua"), "<missing>");
}

TEST_F(AgentDataTest, OnlyRealDataFoldersAreWritten) {
  AddAddon("_retail_");  // no Brisvane_Data folder: no request
  MakeDataDir("_xptr_");
  fs::create_directories(tmp_.path() / "elsewhere");
  AddAddon("_beta_");
  std::error_code ec;
  fs::create_directory_symlink(tmp_.path() / "elsewhere", DataDir("_beta_"), ec);
  RefreshData();
  EXPECT_EQ(RequestPaths(), std::vector<std::string>{"/api/v1/data.lua"});
  EXPECT_EQ(Read(DataDir("_xptr_") / "Data.lua"), "Community = 1\n");
  EXPECT_TRUE(fs::is_empty(tmp_.path() / "elsewhere"));
}

// What killed writes left is cleared the first time a data folder is seen,
// also when the request then fails; young files may be another writer's.
TEST_F(AgentDataTest, LeftoversOfKilledWritesAreRemovedOnFirstSight) {
  MakeDataDir();
  auto leftover = [](const fs::path& dir, const char* target, std::chrono::minutes age) {
    fs::path p = dir / PathFromUtf8(TempFileName(target));
    std::ofstream(p, std::ios::binary) << "Community = ";
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
    return p;
  };
  const std::chrono::minutes old(10), young(0);
  fs::path staleData = leftover(DataDir(), "Data.lua", old);
  fs::path stalePlan = leftover(DataDir(), "Plan.lua", old);
  fs::path fresh = leftover(DataDir(), "Data.lua", young);
  fs::path foreign = DataDir() / "Data.lua.orig";
  std::ofstream(foreign, std::ios::binary) << "mine";
  ASSERT_FALSE(dev_.Next(R"({"path": "/api/v1/data.lua", "status": 500, "body": "no"})"));

  RefreshData();
  EXPECT_FALSE(fs::exists(staleData));
  EXPECT_FALSE(fs::exists(stalePlan));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_EQ(Read(foreign), "mine");
  const std::string data = PathToUtf8(DataDir() / "Data.lua");
  ASSERT_EQ(Log().size(), 3u);
  EXPECT_EQ(Log()[0], "T removed 1 leftover temporary file(s) of " + data);
  EXPECT_EQ(Log()[1],
            "T removed 1 leftover temporary file(s) of " + PathToUtf8(DataDir() / "Plan.lua"));

  // Once per folder and run: later leftovers wait for the next start.
  ClearLog();
  fs::path later = leftover(DataDir(), "Data.lua", old);
  RefreshData();
  EXPECT_TRUE(fs::exists(later));
  EXPECT_EQ(Log(), std::vector<std::string>{"T updated " + data});
}

TEST_F(AgentDataTest, AFailedRequestEndsTheRefresh) {
  MakeDataDir("_classic_");
  MakeDataDir("_retail_");
  ASSERT_FALSE(dev_.Next(R"({"path": "/api/v1/data.lua", "status": 500, "body": "no"})"));
  RefreshData();
  EXPECT_EQ(RequestPaths().size(), 1u);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_TRUE(Log()[0].starts_with("T community data: ")) << Log()[0];
  RefreshData();  // both now, each with its own request
  EXPECT_EQ(RequestPaths().size(), 3u);
}

TEST_F(AgentDataTest, EmptyAnswerWithoutETagReplacesTheFileAndIsFetchedInFullLater) {
  MakeDataDir();
  ASSERT_FALSE(dev_.Next(R"({"path": "/api/v1/data.lua", "status": 200, "body": "",
                            "content_type": "text/plain"})"));
  fs::path data = DataDir() / "Data.lua";
  std::ofstream(data, std::ios::binary) << "old";
  RefreshData();
  EXPECT_EQ(Read(data), "");
  EXPECT_EQ(cfg_->DataETag(PathToUtf8(data)), "");
  RefreshData();
  EXPECT_EQ(Offered(), (std::vector<std::string>{"-", "-"}));
}

TEST_F(AgentDataTest, AnUnwritableFileKeepsItsBookkeeping) {
  MakeDataDir();
  fs::create_directories(DataDir() / "Data.lua");  // a folder where the file goes
  RefreshData();
  std::string path = PathToUtf8(DataDir() / "Data.lua");
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_TRUE(Log()[0].starts_with("T write " + path + ": ")) << Log()[0];
  EXPECT_EQ(cfg_->DataETag(path), "");
}

// The disk refusing the new Data.lua of the first installation: its old file
// and bookkeeping stay, no temporary file is left, the refresh goes on to
// the next installation, and the first refresh after the fault writes it.
TEST_F(AgentDataTest, AWriteTheDiskRefusesKeepsTheOldFileAndItsETag) {
  MakeDataDir("_classic_");
  MakeDataDir("_retail_");
  const fs::path first = DataDir("_classic_") / "Data.lua";
  const fs::path second = DataDir("_retail_") / "Data.lua";
  const std::string firstPath = PathToUtf8(first), secondPath = PathToUtf8(second);
  RefreshData();
  int version = 0, applied = 0;
  for (const testing::DiskFault& fault : testing::DiskFaults()) {
    SCOPED_TRACE(fault.name);
    const std::string old = Read(first), etag = cfg_->DataETag(firstPath);
    const std::string next =
        "Community = " + std::to_string(++version) + std::string(2 * 1024, ' ') + "\n";
    ASSERT_FALSE(dev_.SetState(Json{{"data_lua", next}}.dump()));
    ClearLog();

    std::shared_ptr<void> held = fault.apply(first);
    if (!held) continue;  // not on this system
    ++applied;
    RefreshData();
    held.reset();
    EXPECT_EQ(Read(first), old);
    EXPECT_EQ(testing::EntriesStartingWith(DataDir("_classic_"), ".bv-"),
              std::vector<std::string>{});
    EXPECT_EQ(cfg_->DataETag(firstPath), etag);
    EXPECT_EQ(cfg_->DataHash(firstPath), Sha256Hex(old));
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("T write " + firstPath + ": " + fault.step)) << log[0];
    // A fault of that one file or folder spares the other installation.
    EXPECT_EQ(Read(second) == next, fault.local);
    EXPECT_TRUE(log[1].starts_with(fault.local ? "T updated " + secondPath
                                               : "T write " + secondPath + ": "))
        << log[1];

    ClearLog();
    RefreshData();
    EXPECT_EQ(Read(first), next);
    EXPECT_EQ(Read(second), next);
    EXPECT_NE(cfg_->DataETag(firstPath), etag);
    EXPECT_EQ(Log().front(), "T updated " + firstPath);
  }
  EXPECT_GE(applied, 2);
}

// A configuration that cannot be saved: the file is written all the same and
// the bookkeeping kept in memory, so the next refresh sends the new ETag and
// fetches nothing; the next save once the fault is gone stores it.
TEST_F(AgentDataTest, BookkeepingThatCannotBeSavedIsKeptInMemory) {
  MakeDataDir();
  ASSERT_FALSE(cfg_->Save());
  const std::string path = PathToUtf8(DataDir() / "Data.lua");
  int applied = 0;
  for (const testing::DiskFault& fault : testing::DiskFaults()) {
    if (!fault.local) continue;  // a process-wide fault refuses Data.lua too
    SCOPED_TRACE(fault.name);
    ASSERT_FALSE(dev_.SetState(Json{{"data_lua", "Community = \"" + fault.name + "\"\n"}}.dump()));
    ClearLog();
    std::shared_ptr<void> held = fault.apply(cfg_->path());
    if (!held) continue;  // not on this system
    ++applied;
    RefreshData();
    RefreshData();
    held.reset();
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("T save config: " + fault.step)) << log[0];
    EXPECT_EQ(log[1], "T updated " + path);
    EXPECT_EQ(Read(DataDir() / "Data.lua"), "Community = \"" + fault.name + "\"\n");
    const std::string etag = cfg_->DataETag(path);
    EXPECT_EQ(Offered().back(), etag);
    EXPECT_NE(LoadConfig(cfg_->path().parent_path()).value()->DataETag(path), etag);

    Peer().Save();
    EXPECT_EQ(LoadConfig(cfg_->path().parent_path()).value()->DataETag(path), etag);
  }
  EXPECT_GE(applied, 1);
}

}  // namespace
}  // namespace bv
