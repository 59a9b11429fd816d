// The service failing every way it can, one table per step of the agent: each
// row scripts one fault into the development service (or breaks the
// transport), runs the agent's real step, and checks what the user sees and
// that nothing is lost: a hash is stored only after a confirmed upload, a
// screenshot is marked done only when sent or refused for good, a data file
// is left whole with its ETag, the device token is kept unless the service
// rejected it, and a pairing under way survives whatever does not end it.
#include "base/build_info.h"
#include "base/read_file.h"
#include "base/sha256.h"
#include "companion/agent_fixture.h"
#include "companion/screenshots.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kRejected = errNotConnected.message();

// How a row breaks the exchange.
enum class Break {
  kScripted,  // the service plays `answer`
  kSlow,      // as kScripted, under a request time limit far below its delay
  kTls,       // the address serves a certificate nobody trusts
};

struct Fault {
  std::string name;
  std::string answer = {};  // members of a scripted answer, without "path"
  Break how = Break::kScripted;
};

// Faults every request can meet, whatever its answer would have been.
const std::string kSlowAnswer = R"("delay_ms": 2000, "status": 200, "body": "{}")";
const std::string kCutRequest = R"("cut": "request")";
// A JSON text cut at the client's 1 MiB cap, so it cannot be decoded.
const std::string kOversized =
    R"("status": 200, "body": "{\"pad\": \"{pad}\"}", "pad_to": 1048700)";

// The address of the development service's HTTPS listener while this
// system's TLS refuses its certificate; empty where it does not (Schannel
// under Wine accepts any certificate).
std::string UntrustedTls() {
  auto base = testing::DevService::TlsBase();
  if (!base) return "";
  HttpClient http;
  HttpRequest req;
  req.method = "GET";
  req.url = *base + "/api/v1/data.lua";
  auto resp = http.Do(Context::Background(), req);
  return resp ? "" : *base;
}

class FaultFixture : public AgentFixture {
 protected:
  // Arms `fault` for the next request to `path`. Every row gets a client
  // without open connections, so a dropped connection is not quietly
  // retried on a fresh one.
  void Inject(const Fault& fault, const std::string& path) {
    if (!fault.answer.empty()) {
      ASSERT_FALSE(dev_.Next(R"({"path": ")" + path + R"(", )" + fault.answer + "}"));
    }
    client_.HTTP = std::make_shared<const HttpClient>(fault.how == Break::kSlow
                                                          ? std::chrono::milliseconds(300)
                                                          : std::chrono::milliseconds(120s));
    if (fault.how == Break::kTls) client_.Server = tls_ + "/no-such-copy";
  }
  // The service as it should be again.
  void Heal() {
    client_.Server = dev_.base();
    client_.HTTP = std::make_shared<const HttpClient>();
  }
  // False when this system cannot show the row's fault.
  bool Usable(const Fault& fault) {
    if (fault.how != Break::kTls) return true;
    tls_ = UntrustedTls();
    return !tls_.empty();
  }
  size_t Sent(const std::string& path) {
    size_t n = 0;
    for (const auto& p : RequestPaths()) n += p == path;
    return n;
  }
  // The token never reaches the log or the error line, whatever failed.
  void ExpectNoToken() {
    for (const auto& line : Log()) EXPECT_EQ(line.find(testing::kGoodToken), std::string::npos);
    EXPECT_EQ(agent_->GetStatus().LastError.find(testing::kGoodToken), std::string::npos);
  }
  // Runs `step` with `fault` armed for the next request to `path`, then makes
  // the service whole again and checks that the token stayed out of sight.
  void WithFault(const Fault& fault, const std::string& path, const std::function<void()>& step) {
    Inject(fault, path);
    step();
    Heal();
    ExpectNoToken();
  }

  std::string tls_;
};

// One table of faults: each row is skipped where this system cannot show its
// fault.
template <class Row>
class FaultTable : public FaultFixture, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    FaultFixture::SetUp();
    if (HasFatalFailure()) return;
    if (!Usable(this->GetParam().fault))
      GTEST_SKIP() << "this system's TLS accepts any certificate";
  }
};

// Rows are named by their fault, in test names and in failure messages.
void PrintFault(const Fault& f, std::ostream* os) { *os << f.name; }

template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.fault.name;
}

// --- The SavedVariables upload ---------------------------------------------

enum class SyncOutcome { kUploaded, kHeld, kUnpaired };

struct SyncRow {
  Fault fault;
  SyncOutcome outcome;
  std::string shown = {};  // part of the error line ("" = any text)
};
void PrintTo(const SyncRow& row, std::ostream* os) { PrintFault(row.fault, os); }

using SyncFaultTest = FaultTable<SyncRow>;

TEST_P(SyncFaultTest, TheHashIsStoredOnlyAfterAConfirmedUpload) {
  const SyncRow& row = GetParam();
  Pair();
  WriteSv("ACC", "BrisvaneDB = { characters = { a = 1 } }\n");
  const std::string path = PathToUtf8(SvPath("ACC"));
  Pass();
  WithFault(row.fault, "/api/v1/sync", [&] { Pass(); });
  Status s = agent_->GetStatus();

  switch (row.outcome) {
    case SyncOutcome::kUploaded:
      EXPECT_EQ(cfg_->UploadedHash(path).size(), 64u);
      EXPECT_EQ(s.LastError, "");
      break;
    case SyncOutcome::kHeld: {
      EXPECT_EQ(cfg_->UploadedHash(path), "");
      EXPECT_EQ(cfg_->DeviceToken(), testing::kGoodToken);
      EXPECT_NE(s.LastError, "");
      EXPECT_NE(s.LastError.find(row.shown), std::string::npos) << s.LastError;
      EXPECT_EQ(Log(), std::vector<std::string>{"T sync " + path + ": " + s.LastError});
      // Held for a minute, then the same file goes up.
      size_t seen = Sent("/api/v1/sync");
      clock_.Advance(59s);
      Pass();
      EXPECT_EQ(Sent("/api/v1/sync"), seen);
      clock_.Advance(2s);
      Pass();
      EXPECT_EQ(Sent("/api/v1/sync"), seen + 1);
      EXPECT_EQ(cfg_->UploadedHash(path).size(), 64u);
      EXPECT_EQ(agent_->GetStatus().LastError, "");
      break;
    }
    case SyncOutcome::kUnpaired:
      EXPECT_EQ(cfg_->UploadedHash(path), "");
      EXPECT_EQ(cfg_->DeviceToken(), "");
      EXPECT_FALSE(s.Paired);
      EXPECT_EQ(s.LastError, kRejected);
      // No hold: paired again, the file goes up on the next pass.
      Pair();
      Pass();
      EXPECT_EQ(cfg_->UploadedHash(path).size(), 64u);
      break;
  }
}

const std::string kApiBody =
    R"("body": "{\"error\": \"bad_record\", \"error_description\": \"the record is not valid\"}")";

INSTANTIATE_TEST_SUITE_P(
    Faults, SyncFaultTest,
    ::testing::Values(
        SyncRow{{"ok", R"("status": 200, "body": "{\"characters\": 1}")"}, SyncOutcome::kUploaded},
        SyncRow{{"status201", R"("status": 201, "body": "{\"characters\": 1}")"},
                SyncOutcome::kHeld,
                "server returned 201 "},
        SyncRow{{"status204", R"("status": 204)"}, SyncOutcome::kHeld, "server returned 204 "},
        SyncRow{{"status302", R"("status": 302, "headers": {"Location": "/elsewhere"})"},
                SyncOutcome::kHeld,
                "server returned 302 "},
        SyncRow{{"status400", R"("status": 400, )" + kApiBody},
                SyncOutcome::kHeld,
                "the record is not valid"},
        SyncRow{{"status401", R"("status": 401, "body": "{}")"}, SyncOutcome::kUnpaired},
        SyncRow{{"status403", R"("status": 403, "body": "{\"error\": \"forbidden\"}")"},
                SyncOutcome::kHeld,
                "server returned 403 forbidden"},
        SyncRow{{"status413", R"("status": 413, "body": "<html>too large</html>")"},
                SyncOutcome::kHeld,
                "server returned 413 "},
        SyncRow{{"status429", R"("status": 429, "body": "{\"error\": \"slow_down\"}")"},
                SyncOutcome::kHeld,
                "server returned 429 slow_down"},
        SyncRow{{"status500", R"("status": 500, "body": "<html>oops</html>")"},
                SyncOutcome::kHeld,
                "server returned 500 "},
        SyncRow{{"status503", R"("status": 503, )" + kApiBody},
                SyncOutcome::kHeld,
                "the record is not valid"},
        SyncRow{{"status418", R"("status": 418, "body": "{}")"},
                SyncOutcome::kHeld,
                "server returned 418 "},
        SyncRow{{"status599", R"("status": 599, "body": "{}")"},
                SyncOutcome::kHeld,
                "server returned 599 "},
        SyncRow{{"notJson", R"("status": 200, "body": "<html>ok</html>")"},
                SyncOutcome::kHeld,
                "decode answer: "},
        SyncRow{{"emptyBody", R"("status": 200)"}, SyncOutcome::kHeld, "decode answer: "},
        SyncRow{{"wrongTypes", R"("status": 200, "body": "{\"characters\": \"many\"}")"},
                SyncOutcome::kHeld,
                "decode answer: "},
        SyncRow{{"notAnObject", R"("status": 200, "body": "[1, 2]")"},
                SyncOutcome::kHeld,
                "decode answer: "},
        SyncRow{{"oversized", kOversized}, SyncOutcome::kHeld, "decode answer: "},
        SyncRow{{"cutMidAnswer", R"("status": 200, "body": "{\"charac", "cut": true)"},
                SyncOutcome::kHeld},
        SyncRow{{"cutMidRequest", kCutRequest}, SyncOutcome::kHeld},
        SyncRow{{"slow", kSlowAnswer, Break::kSlow}, SyncOutcome::kHeld},
        SyncRow{{"tls", "", Break::kTls}, SyncOutcome::kHeld, "certificate"}),
    RowName<SyncRow>);

// --- The screenshot upload ---------------------------------------------------

enum class ShotOutcome { kSent, kRefused, kPaused, kGalleryFull, kUnpaired };

struct ShotRow {
  Fault fault;
  ShotOutcome outcome;
};
void PrintTo(const ShotRow& row, std::ostream* os) { PrintFault(row.fault, os); }

// A 2x2 uncompressed true-colour TGA, top-left origin.
std::string TinyTga() {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = 2, t[14] = 2;
  t[16] = 24, t[17] = 0x20;
  for (int i = 0; i < 4; ++i) t += std::string("\x10\x80\xf0", 3);
  return t;
}

class ShotFaultTest : public FaultTable<ShotRow> {
 protected:
  bool Done() {
    auto shots = FindScreenshots(Install{root_, "_retail_"}, {});
    return shots.size() == 1 && cfg_->ShotDone(shots[0].Path, shots[0].Mod());
  }
  size_t Uploads() { return Sent("/api/v1/screenshots"); }
  // Passes after `wait`; true when the shot went up in them.
  bool SentAfter(Clock::Duration wait) {
    size_t before = Uploads();
    clock_.Advance(wait);
    Pass();
    return Uploads() > before;
  }
};

TEST_P(ShotFaultTest, AShotIsDoneOnlyWhenSentOrRefused) {
  const ShotRow& row = GetParam();
  AddAddon();
  Pair();
  cfg_->SetScreenshots(true);
  fs::path dir = Flavor() / "Screenshots";
  fs::create_directories(dir);
  std::ofstream(dir / "a.tga", std::ios::binary) << TinyTga();
  fs::last_write_time(dir / "a.tga", fs::file_time_type::clock::now() - 100s);
  const std::string path = PathToUtf8(dir / "a.tga");
  Pass();
  WithFault(row.fault, "/api/v1/screenshots", [&] { Pass(); });
  Status s = agent_->GetStatus();
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 1u);

  switch (row.outcome) {
    case ShotOutcome::kSent:
      EXPECT_TRUE(Done());
      EXPECT_EQ(s.Screenshots, 1);
      EXPECT_EQ(log[0], "T sent screenshot a.tga (0 KB)");
      EXPECT_FALSE(SentAfter(61s));
      break;
    case ShotOutcome::kRefused:
      EXPECT_TRUE(Done());
      EXPECT_EQ(s.Screenshots, 0);
      EXPECT_TRUE(log[0].starts_with("T screenshot " + path + ": not a readable picture: "))
          << log[0];
      EXPECT_TRUE(log[0].ends_with(" (skipped)")) << log[0];
      EXPECT_FALSE(SentAfter(61s));
      break;
    case ShotOutcome::kPaused:
      EXPECT_FALSE(Done());
      EXPECT_EQ(s.LastError, "");
      EXPECT_TRUE(log[0].starts_with("T screenshot " + path + ": ")) << log[0];
      EXPECT_FALSE(log[0].ends_with(" (skipped)")) << log[0];
      EXPECT_FALSE(SentAfter(59s));
      EXPECT_TRUE(SentAfter(2s));
      EXPECT_TRUE(Done());
      break;
    case ShotOutcome::kGalleryFull:
      EXPECT_FALSE(Done());
      EXPECT_EQ(s.LastError,
                std::string("Gallery full on ") + kServiceHost + "; screenshots paused");
      EXPECT_FALSE(SentAfter(3599s));
      EXPECT_TRUE(SentAfter(2s));
      EXPECT_TRUE(Done());
      break;
    case ShotOutcome::kUnpaired:
      EXPECT_FALSE(Done());
      EXPECT_EQ(cfg_->DeviceToken(), "");
      EXPECT_EQ(s.LastError, kRejected);
      Pair();
      EXPECT_TRUE(SentAfter(0s));
      EXPECT_TRUE(Done());
      break;
  }
  if (row.outcome != ShotOutcome::kUnpaired) {
    EXPECT_EQ(cfg_->DeviceToken(), testing::kGoodToken);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ShotFaultTest,
    ::testing::Values(
        ShotRow{{"ok", R"("status": 200, "body": "{}")"}, ShotOutcome::kSent},
        // Only the status counts: the answer's body is never looked at.
        ShotRow{{"okNotJson", R"("status": 200, "body": "<html>")"}, ShotOutcome::kSent},
        ShotRow{{"okCutMidAnswer", R"("status": 200, "body": "{\"ke", "cut": true)"},
                ShotOutcome::kSent},
        ShotRow{{"okOversized", kOversized}, ShotOutcome::kSent},
        ShotRow{{"status201", R"("status": 201, "body": "{}")"}, ShotOutcome::kPaused},
        ShotRow{{"status204", R"("status": 204)"}, ShotOutcome::kPaused},
        ShotRow{{"status400", R"("status": 400, "body": "{\"error\": \"bad_request\"}")"},
                ShotOutcome::kPaused},
        ShotRow{{"status401", R"("status": 401, "body": "{}")"}, ShotOutcome::kUnpaired},
        ShotRow{{"status404", R"("status": 404, "body": "not json")"}, ShotOutcome::kPaused},
        ShotRow{{"status409", R"("status": 409, "body": "{}")"}, ShotOutcome::kGalleryFull},
        ShotRow{{"status413", R"("status": 413, "body": "{}")"}, ShotOutcome::kRefused},
        ShotRow{{"status422", R"("status": 422)"}, ShotOutcome::kRefused},
        ShotRow{{"status500", R"("status": 500, "body": "<html>")"}, ShotOutcome::kPaused},
        ShotRow{{"status503", R"("status": 503, "body": "{\"error_description\": 5}")"},
                ShotOutcome::kPaused},
        ShotRow{{"status599", R"("status": 599)"}, ShotOutcome::kPaused},
        ShotRow{{"cutMidRequest", kCutRequest}, ShotOutcome::kPaused},
        ShotRow{{"slow", kSlowAnswer, Break::kSlow}, ShotOutcome::kPaused},
        ShotRow{{"tls", "", Break::kTls}, ShotOutcome::kPaused}),
    RowName<ShotRow>);

// --- The data-file downloads -------------------------------------------------

enum class DataOutcome { kUpdated, kUnchanged, kKept };

struct DataRow {
  Fault fault;
  DataOutcome outcome;
  std::string shown = {};       // part of the logged error ("" = any text)
  std::string plan_shown = {};  // for Plan.lua when it differs
};
void PrintTo(const DataRow& row, std::ostream* os) { PrintFault(row.fault, os); }

class DataFaultTest : public FaultTable<DataRow> {
 protected:
  std::string ServiceOptions() override {
    return R"({"data_lua": "Community = 1\n", "plan_lua": "Plan = 1\n"})";
  }
  std::string Read(const std::string& path) {
    auto text = ReadFile(PathFromUtf8(path));
    return text ? *text : "<missing>";
  }
};

TEST_P(DataFaultTest, AFailedDownloadLeavesTheFileWholeAndItsETag) {
  const DataRow& row = GetParam();
  AddAddon();
  fs::path dir = Flavor() / "Interface" / "AddOns" / "Brisvane_Data";
  fs::create_directories(dir);
  Pair();
  Peer().RefreshData(Context::Background());
  Peer().RefreshPlan(Context::Background());
  ASSERT_FALSE(dev_.SetState(R"({"data_lua": "Community = 2\n", "plan_lua": "Plan = 2\n"})"));

  struct File {
    const char* name;
    const char* api;
    const char* what;
    bool plan;
    const char* before;
    const char* after;
    std::function<void()> refresh;
  };
  const File files[] = {
      {"Data.lua", "/api/v1/data.lua", "community data", false, "Community = 1\n",
       "Community = 2\n", [&] { Peer().RefreshData(Context::Background()); }},
      {"Plan.lua", "/api/v1/plan.lua", "plan", true, "Plan = 1\n", "Plan = 2\n",
       [&] { Peer().RefreshPlan(Context::Background()); }},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = PathToUtf8(dir / f.name);
    ASSERT_EQ(Read(path), f.before);
    const std::string etag = cfg_->DataETag(path);
    ASSERT_FALSE(etag.empty());
    ClearLog();
    WithFault(row.fault, f.api, f.refresh);
    EXPECT_EQ(cfg_->DeviceToken(), testing::kGoodToken);  // a refused plan does not unpair
    std::vector<std::string> log = Log();

    if (row.outcome == DataOutcome::kUpdated) {
      EXPECT_EQ(Read(path), f.after);
      EXPECT_NE(cfg_->DataETag(path), etag);
      continue;
    }
    EXPECT_EQ(Read(path), f.before);
    EXPECT_EQ(cfg_->DataETag(path), etag);
    EXPECT_EQ(cfg_->DataHash(path), Sha256Hex(f.before));
    if (row.outcome == DataOutcome::kUnchanged) {
      EXPECT_TRUE(log.empty());
    } else {
      const std::string& shown = f.plan && !row.plan_shown.empty() ? row.plan_shown : row.shown;
      ASSERT_EQ(log.size(), 1u);
      EXPECT_TRUE(log[0].starts_with(std::string("T ") + f.what + ": ")) << log[0];
      EXPECT_NE(log[0].find(shown), std::string::npos) << log[0];
    }
    // The file on disk is still the one its ETag names: offered again, and
    // the new version comes down.
    f.refresh();
    EXPECT_EQ(Read(path), f.after);
    EXPECT_NE(cfg_->DataETag(path), etag);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DataFaultTest,
    ::testing::Values(
        DataRow{{"ok", ""}, DataOutcome::kUpdated},
        DataRow{{"status304", R"("status": 304)"}, DataOutcome::kUnchanged},
        DataRow{{"status204", R"("status": 204)"},
                DataOutcome::kKept,
                "server returned 204 No Content"},
        DataRow{{"status206", R"("status": 206, "body": "Community = ")"},
                DataOutcome::kKept,
                "server returned 206 Partial Content"},
        DataRow{{"status302", R"("status": 302, "headers": {"Location": "/x"})"},
                DataOutcome::kKept,
                "server returned 302 Found"},
        DataRow{{"status401", R"("status": 401, "body": "{}")"},
                DataOutcome::kKept,
                "server returned 401 Unauthorized",
                kRejected},
        DataRow{{"status404", R"("status": 404, "body": "{}")"},
                DataOutcome::kKept,
                ".lua: server returned 404 Not Found"},
        DataRow{{"status500", R"("status": 500, "body": "<html>")"},
                DataOutcome::kKept,
                "server returned 500 Internal Server Error"},
        DataRow{{"status503", R"("status": 503)"},
                DataOutcome::kKept,
                "server returned 503 Service Unavailable"},
        DataRow{{"status599", R"("status": 599)"}, DataOutcome::kKept, "server returned 599"},
        DataRow{{"cutMidAnswer", R"("status": 200, "body": "Community = ", "cut": true)"},
                DataOutcome::kKept},
        DataRow{{"oversized", R"("status": 200, "body": "{pad}", "pad_to": 67108865)"},
                DataOutcome::kKept,
                "larger than 64 MiB"},
        DataRow{{"cutMidRequest", kCutRequest}, DataOutcome::kKept},
        DataRow{{"slow", kSlowAnswer, Break::kSlow}, DataOutcome::kKept},
        DataRow{{"tls", "", Break::kTls}, DataOutcome::kKept, "certificate"}),
    RowName<DataRow>);

// --- The pairing poll --------------------------------------------------------

struct PairRow {
  Fault fault;
  std::string ends_with = {};  // the error that ends the pairing; "" = it goes on
};
void PrintTo(const PairRow& row, std::ostream* os) { PrintFault(row.fault, os); }

class PairFaultTest : public FaultTable<PairRow> {
 protected:
  std::string ServiceOptions() override { return R"({"interval": 5, "expires_in": 3600})"; }

  // Waits (bounded) until the token wait is back at its wait or has ended.
  bool AwaitPoll() {
    return WaitFor([&] { return !agent_->GetStatus().Pairing || clock_.Waiters() >= 1; }, 0s);
  }
};

TEST_P(PairFaultTest, AFaultWhileWaitingKeepsThePairingUnlessItEndsIt) {
  const PairRow& row = GetParam();
  ASSERT_FALSE(agent_->Pair([](const std::string&) {}));
  std::shared_ptr<const Pairing> pairing = agent_->GetStatus().Pairing;
  ASSERT_TRUE(pairing);
  // The client is changed only while the waiting task sits at its wait.
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  bool polled = false;
  WithFault(row.fault, "/api/v1/device/token", [&] {
    clock_.Advance(5s);
    polled = AwaitPoll();
  });
  ASSERT_TRUE(polled);
  Status s = agent_->GetStatus();
  EXPECT_FALSE(s.Paired);

  if (!row.ends_with.empty()) {
    EXPECT_FALSE(s.Pairing);
    EXPECT_EQ(s.LastError, "Pairing failed: " + row.ends_with);
    EXPECT_EQ(Log(), std::vector<std::string>{"T pairing: " + row.ends_with});
    EXPECT_EQ(cfg_->DeviceToken(), "");
    return;
  }
  EXPECT_EQ(s.Pairing, pairing);
  EXPECT_EQ(s.LastError, "");
  EXPECT_TRUE(Log().empty());
  // Approved now, the same pairing completes.
  ASSERT_FALSE(dev_.Approve(pairing->UserCode));
  EXPECT_TRUE(WaitFor([&] { return agent_->GetStatus().Paired; })) << agent_->GetStatus().LastError;
  EXPECT_FALSE(cfg_->DeviceToken().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PairFaultTest,
    ::testing::Values(
        PairRow{{"pending", R"("status": 400, "body": "{\"error\": \"authorization_pending\"}")"}},
        PairRow{{"slowDown", R"("status": 400, "body": "{\"error\": \"slow_down\"}")"}},
        PairRow{{"okWithoutToken", R"("status": 200, "body": "{}")"}},
        PairRow{{"okEmptyToken", R"("status": 200, "body": "{\"token\": \"\"}")"}},
        PairRow{{"notJson", R"("status": 200, "body": "<html>")"}},
        PairRow{{"wrongTypes", R"("status": 200, "body": "{\"token\": 7}")"}},
        PairRow{{"oversized", kOversized}},
        PairRow{{"cutMidAnswer", R"("status": 200, "body": "{\"tok", "cut": true)"}},
        PairRow{{"cutMidRequest", kCutRequest}}, PairRow{{"slow", kSlowAnswer, Break::kSlow}},
        PairRow{{"tls", "", Break::kTls}},
        PairRow{{"denied", R"("status": 400, "body": "{\"error\": \"access_denied\", )"
                           R"(\"error_description\": \"the pairing was refused\"}")"},
                "the pairing was refused"},
        PairRow{{"expired", R"("status": 400, "body": "{\"error\": \"expired_token\"}")"},
                "server returned 400 expired_token"},
        PairRow{{"status204", R"("status": 204)"}, "server returned 204 "},
        PairRow{{"status401", R"("status": 401)"}, "server returned 401 "},
        PairRow{{"status500", R"("status": 500, "body": "<html>")"}, "server returned 500 "},
        PairRow{{"status503", R"("status": 503, "body": "{\"error\": \"down\"}")"},
                "server returned 503 down"}),
    RowName<PairRow>);

}  // namespace
}  // namespace bv
