// The release feed over real HTTP from the development service: every
// refusal in one table, each with one log line and nothing left on disk.
#include "update/checker.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/read_file.h"
#include "base/sha256.h"
#include "platform/files.h"
#include "support/dev_service.h"
#include "support/temp_dir.h"
#include "update/update_keys.h"

namespace bv {
namespace {

using namespace std::chrono_literals;
using testing::DevService;
using testing::TempDir;
using testing::UpdateKey;

// Stands in for the stored update state, so a test can set what was seen before and read back what
// the checker wrote. SetHighestSeen overwrites without comparing, so any rule against going back
// to a lower version has to come from the checker, not from here.
class MemoryForTest : public UpdateMemory {
 public:
  std::string highest;
  // An installation is in a rollout when this number is below the feed's percentage: with a
  // rollout of 30, number 29 is offered the release and number 30 is not.
  int number = 0;
  std::string HighestSeen() const override { return highest; }
  void SetHighestSeen(const std::string& v) override { highest = v; }
  int RolloutNumber() override { return number; }
};

// Collects log lines so that tests can count them. The logger keeps a pointer to this object, so
// it must stay in place and outlive every logger made from it; the tests declare it before the
// checker for that reason.
struct Lines {
  std::vector<std::string> all;
  std::shared_ptr<Logger> logger() {
    return std::make_shared<Logger>([this](std::string_view l) { all.emplace_back(l); },
                                    [] { return std::string("T"); });
  }
};

// 21 characters of text plus 1000 x's make 1021 bytes. The table's expected log lines state 1021
// and 1020 as literals, so a change of length here must be carried over there.
const std::string kDownload = "MZ pretend installer\n" + std::string(1000, 'x');

// A feed the checker accepts as it stands; cases alter single members of it. The dates are
// relative to now, so the feed does not age. The size and hash come from kDownload, so serving
// other bytes makes the download disagree with the feed.
Json GoodFeed(const std::string& base) {
  const auto now = std::chrono::system_clock::now();
  return Json{{"system", "windows"},
              {"version", "1.2.0"},
              {"published", UtcTimeText(now - 24h)},
              {"expires", UtcTimeText(now + 30 * 24h)},
              {"url", base + "/companion/setup.exe"},
              {"size", kDownload.size()},
              {"sha256", Sha256Hex(kDownload)},
              {"notes", "https://brisvane.example/releases/1.2.0"},
              {"summary", "Faster uploads"}};
}

// Everything but folders under dir.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  // With the error code, a folder that was never created gives an empty list instead of an
  // exception. Cases refused before any download rely on this.
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (!e.is_directory()) out.push_back(e.path());
  }
  return out;
}

// Runs each case through Check and, if a release is offered, Download, then compares the outcome,
// the log, the remembered version and the files left.
TEST(UpdateCheckerTest, EveryRefusalTable) {
  // kOffered is only a step on the way: the loop replaces it with one of the two download
  // outcomes, so no case can expect it.
  enum Outcome { kRefused, kNothingNewer, kOffered, kDownloaded, kDownloadRefused };
  struct Case {
    const char* name;
    // Changes the good feed's members; a null value removes the member.
    Json change = Json::object();
    // The release files and signatures to serve instead of the feed signed
    // with the test key; "{feed}" stands for the feed's text.
    Json release = nullptr;
    // Designated initializers must follow the order of declaration, so a field added here also
    // fixes where the cases may name it.
    std::string answer = "";  // a scripted answer, as DevService::Next takes it
    std::string download = kDownload;
    Outcome outcome = kRefused;
    std::string log = "";                // a part of the one log line
    // Lies between the running version 1.0.0 and the good feed's 1.2.0, so by default the feed is
    // newer than both.
    std::string highest = "1.1.0";       // seen before the check
    std::string highestAfter = "";       // empty: as before
    // As empty selects the test key, a case cannot describe a checker without keys;
    // NoKeysMeansUpdatesOff covers that.
    std::vector<MinisignKey> keys = {};  // empty: the test key
    AtomicWriteFault fault = AtomicWriteFault::kNone;
    int number = 0;
  };
  // highestAfter shows when the version is remembered: once the feed is accepted, whatever
  // follows. A failed download or a rollout that has not reached this installation still moves it
  // from 1.1.0 to 1.2.0, and a first feed of 0.9.9 is remembered though it is older than the
  // running 1.0.0. A refused feed leaves it alone, so a feed that fails a check cannot block later
  // ones by naming a high version.
  const Case cases[] = {
      {.name = "good: offered and kept",
       .outcome = kDownloaded,
       .log = "downloaded and verified",
       .highestAfter = "1.2.0"},
      {.name = "a rotated key beside the old one",
       .outcome = kDownloaded,
       .log = "downloaded and verified",
       .highestAfter = "1.2.0",
       .keys = {UpdateKey("other"), UpdateKey("test")}},
      {.name = "missing signature",
       .answer = R"({"path":"/companion/windows.json.minisig","status":404})",
       .log = "cannot check: "},
      {.name = "bad signature: the feed changed after signing",
       .release = {{"files", {{"windows.json", "{feed}"}, {"changed", "{other}"}}},
                   {"signatures", {{{"file", "windows.json"}, {"content_of", "changed"}}}}},
       .log = "refused windows.json: the signature does not match"},
      {.name = "a key not trusted: a release build's checker and the tests' key",
       .log = "refused windows.json: signed with a key this program does not trust",
       .keys = {UpdateKey("other")}},
      {.name = "legacy Ed signature",
       .release = {{"files", {{"windows.json", "{feed}"}}},
                   {"signatures", {{{"file", "windows.json"}, {"legacy", true}}}}},
       .log = "refused windows.json: a legacy minisign signature"},
      {.name = "trusted comment names the Linux feed",
       .release = {{"files", {{"windows.json", "{feed}"}, {"linux.json", "{feed}"}}},
                   {"signatures", {{{"file", "linux.json"}, {"as", "windows.json.minisig"}}}}},
       .log = "refused windows.json: its signature is for another file"},
      {.name = "version equal to the running one",
       .change = {{"version", "1.0.0"}},
       .outcome = kNothingNewer,
       .log = "no newer version",
       .highest = "",
       .highestAfter = "1.0.0"},
      {.name = "version lower than the running one",
       .change = {{"version", "0.9.9"}},
       .outcome = kNothingNewer,
       .log = "no newer version",
       .highest = "",
       .highestAfter = "0.9.9"},
      {.name = "version lower than one seen before",
       .change = {{"version", "1.1.0"}},
       .log = "refused windows.json: its version 1.1.0 is lower than version 1.3.0 seen before",
       .highest = "1.3.0"},
      {.name = "expired",
       .change = {{"expires", UtcTimeText(std::chrono::system_clock::now() - 1h)}},
       .log = "refused windows.json: it expired at "},
      {.name = "feed over 64 KiB",
       .change = {{"summary", std::string(70000, 's')}},
       .log = "cannot check: http://"},
      {.name = "download stated over the cap",
       .change = {{"size", kMaxUpdateBytes + 1}},
       .log = "bytes is over the limit"},
      {.name = "download over its stated size",
       .download = kDownload + "more",
       .outcome = kDownloadRefused,
       .log = "more than 1021 bytes",
       .highestAfter = "1.2.0"},
      {.name = "download shorter than stated",
       .download = kDownload.substr(1),
       .outcome = kDownloadRefused,
       .log = "got 1020 bytes, the feed states 1021",
       .highestAfter = "1.2.0"},
      {.name = "SHA-256 mismatch",
       .download = std::string(kDownload).replace(0, 2, "ZM"),
       .outcome = kDownloadRefused,
       .log = "its SHA-256 is not the feed's",
       .highestAfter = "1.2.0"},
      {.name = "disk full while keeping it",
       .outcome = kDownloadRefused,
       .log = "download of",
       .highestAfter = "1.2.0",
       .fault = AtomicWriteFault::kWrite},
      {.name = "plain http download from another host",
       .change = {{"url", "http://downloads.example/setup.exe"}},
       .log = "the download address uses plain http"},
      {.name = "download address of another scheme",
       .change = {{"url", "file:///C:/Windows/evil.exe"}},
       .log = "the download address is not an https address"},
      {.name = "notes page over plain http",
       .change = {{"notes", "http://brisvane.example/n"}},
       .log = "the release notes address uses plain http"},
      {.name = "malformed JSON",
       .release = {{"files", {{"windows.json", "{\"version\": \"1.2.0\""}}}},
       .log = "refused windows.json: feed: not JSON"},
      {.name = "size as text",
       .change = {{"size", "1021"}},
       .log = "refused windows.json: feed: \"size\" is not a whole number"},
      {.name = "version as a number",
       .change = {{"version", 2}},
       .log = "refused windows.json: feed: \"version\" is not a string"},
      {.name = "a missing field",
       .change = {{"sha256", nullptr}},
       .log = "refused windows.json: feed: \"sha256\" is missing"},
      {.name = "the Linux feed's content",
       .change = {{"system", "linux"}},
       .log = "refused windows.json: it is for the system \"linux\""},
      {.name = "not yet in the rollout",
       .change = {{"rollout", 30}},
       .outcome = kNothingNewer,
       .log = "offered to 30% of installations, not yet",
       .highestAfter = "1.2.0",
       .number = 30},
      {.name = "in the rollout",
       .change = {{"rollout", 30}},
       .outcome = kDownloaded,
       .log = "downloaded",
       .highestAfter = "1.2.0",
       .number = 29},
  };
  // Each case gets its own service, folder, memory and log, so none sees what another left. A
  // failed ASSERT ends the whole test, not just its case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dev = DevService::Open();
    ASSERT_TRUE(dev) << dev.error().message();
    Json feed = GoodFeed(dev->base());
    // Members the good feed lacks are added the same way as others are replaced: "rollout" appears
    // only through this step.
    for (auto it = c.change.begin(); it != c.change.end(); ++it) {
      if (it->is_null()) {
        feed.erase(it.key());
      } else {
        feed[it.key()] = *it;
      }
    }
    const std::string feedText = feed.dump(2);
    Json release = c.release.is_null() ? Json{{"files", {{"windows.json", "{feed}"}}}} : c.release;
    // Only a value that is exactly a placeholder is replaced, so the malformed JSON case is served
    // as written. The assignment changes the release itself, as text refers into it.
    for (auto& [name, text] : release["files"].items()) {
      if (text == "{feed}") text = feedText;
      // One trailing space keeps the JSON's meaning but changes its bytes, so a signature made
      // over this text cannot match the feed.
      if (text == "{other}") text = feedText + " ";
    }
    // Added to every release, custom ones included, under the name the feed's url ends in. The
    // feed keeps kDownload's size and hash even when c.download differs.
    release["files_b64"] = {{"setup.exe", Base64Encode(c.download)}};
    ASSERT_FALSE(dev->SetRelease(release.dump()));
    if (!c.answer.empty()) {
      ASSERT_FALSE(dev->Next(c.answer));
    }

    TempDir dir;
    MemoryForTest memory;
    memory.highest = c.highest;
    memory.number = c.number;
    Lines lines;
    UpdateChecker checker({.server = dev->base(),
                           .system = "windows",
                           .running = "1.0.0",
                           .version = "abc1234",
                           .keys = c.keys.empty() ? std::vector{UpdateKey("test")} : c.keys},
                          memory, lines.logger());
    // The "updates" folder does not exist yet, so a successful download also shows that it gets
    // created.
    const std::filesystem::path target = dir.path() / "updates" / "setup-1.2.0.exe";
    auto got = checker.Check(Context::Background());
    // The result has two layers: an error means refused, an empty value means nothing newer. The
    // error is tested first because the inner value exists only on success.
    Outcome outcome = !got ? kRefused : !*got ? kNothingNewer : kOffered;
    if (outcome == kOffered) {
      // The fault is set for the download alone and cleared straight after, before any check can
      // end the test, so it cannot reach a later case.
      InjectAtomicWriteFaultForTesting(c.fault);
      Error err = checker.Download(Context::Background(), **got, target);
      InjectAtomicWriteFaultForTesting(AtomicWriteFault::kNone);
      outcome = err ? kDownloadRefused : kDownloaded;
    }
    EXPECT_EQ(outcome, c.outcome);
    // Check logs one line and Download another. The count follows the actual outcome, and it must
    // hold before back() is used, which needs a non-empty list.
    const size_t want_lines = outcome == kDownloaded || outcome == kDownloadRefused ? 2 : 1;
    ASSERT_EQ(lines.all.size(), want_lines) << ::testing::PrintToString(lines.all);
    EXPECT_NE(lines.all.back().find(c.log), std::string::npos) << lines.all.back();
    EXPECT_EQ(memory.highest, c.highestAfter.empty() ? c.highest : c.highestAfter);
    std::vector<std::filesystem::path> left = FilesIn(dir.path());
    if (outcome == kDownloaded) {
      EXPECT_EQ(ReadFile(target).value_or(""), c.download);
      // Only a successful download may leave its target. After a refused one the target stays in
      // the list, so a partial file fails the check below just as a temporary one does.
      std::erase(left, target);
    }
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
  }
}

TEST(UpdateCheckerTest, SendsNoTokenAndNamesOnlyVersionAndSystem) {
  auto dev = DevService::Open();
  ASSERT_TRUE(dev) << dev.error().message();
  Json feed = GoodFeed(dev->base());
  feed["system"] = "linux";
  // Only the Linux feed is served, so the offer also shows that the system setting picks the file
  // name.
  ASSERT_FALSE(dev->SetRelease(Json{{"files", {{"linux.json", feed.dump()}}}}.dump()));
  MemoryForTest memory;
  Lines lines;
  UpdateChecker checker({.server = dev->base(),
                         .system = "linux",
                         .running = "1.0.0",
                         .version = "abc1234",
                         .keys = {UpdateKey("test")}},
                        memory, lines.logger());
  auto got = checker.Check(Context::Background());
  // Guards both layers before the notes are read, and tells an empty offer from an error in the
  // message.
  ASSERT_TRUE(got && *got) << (got ? "nothing offered" : got.error().message());
  EXPECT_EQ((*got)->notes, "https://brisvane.example/releases/1.2.0");
  auto seen = dev->Requests();
  ASSERT_TRUE(seen);
  // The feed, then its signature: Check alone must not fetch the installer.
  ASSERT_EQ(seen->size(), 2u);
  EXPECT_EQ((*seen)[0]["path"], "/companion/linux.json");
  EXPECT_EQ((*seen)[1]["path"], "/companion/linux.json.minisig");
  for (const Json& r : *seen) {
    std::vector<std::string> names;
    for (const Json& h : r["headers"]) names.push_back(h[0].get<std::string>());
    // Host and User-Agent, and nothing that tells one player from another.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent"}));
    EXPECT_EQ(testing::HeaderValues(r, "User-Agent"),
              std::vector<std::string>{"BrisvaneCompanion/abc1234"});
    EXPECT_EQ(r["query"], "");
  }
}

TEST(UpdateCheckerTest, SlowServiceEndsAtTheFeedLimitWithOneLine) {
  auto dev = DevService::Open();
  ASSERT_TRUE(dev) << dev.error().message();
  // The answer comes after 3000 ms against a limit of 300 ms, so the wait ends long before the
  // service replies.
  ASSERT_FALSE(dev->Next(R"({"path":"/companion/windows.json","delay_ms":3000,"status":200})"));
  MemoryForTest memory;
  Lines lines;
  UpdateChecker checker({.server = dev->base(),
                         .system = "windows",
                         .running = "1.0.0",
                         .version = "abc1234",
                         .keys = {UpdateKey("test")},
                         .feedLimit = 300ms},
                        memory, lines.logger());
  auto got = checker.Check(Context::Background());
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), errHttpTimeout)) << got.error().message();
  EXPECT_EQ(lines.all.size(), 1u);
  // A feed that never arrived must not change the remembered version.
  EXPECT_EQ(memory.highest, "");
}

TEST(UpdateCheckerTest, NoKeysMeansUpdatesOff) {
  MemoryForTest memory;
  Lines lines;
  // No service is started for this address. The exact message expected below is about keys, so a
  // failed connection reported in its place would fail the test.
  UpdateChecker checker({.server = "http://127.0.0.1:1",
                         .system = "windows",
                         .running = "1.0.0",
                         .version = "abc1234",
                         .keys = {}},
                        memory, lines.logger());
  auto got = checker.Check(Context::Background());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "updates are off: this build trusts no release key");
}

}  // namespace
}  // namespace bv
