// The folder chooser against a fake desktop portal (python3-dbusmock with
// fake_portal.py) on a private bus of the test's own, and against a fake
// zenity on PATH when the portal is missing or too old.
#include "platform/folder_picker.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/eventually.h"
#include "support/posix/private_bus.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

// The well-known name and path of the desktop portal. The fake takes them on the private bus, so
// the chooser finds it just as it would find a real one.
constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

// Polls check every 20 ms until it holds or limit has passed.
template <typename F>
bool pollFor(F check, std::chrono::milliseconds limit = 10s) {
  return testing::Eventually(check, limit, 20ms);
}

// Gives each test a private bus and a PATH holding only its own fake programs. A test then starts
// the fake portal, puts fake programs on PATH, or does neither, before it calls PickFolder, which
// finds them through the environment alone.
class FolderPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs; resetting the
    // optionals that were never filled does nothing there.
    if (!testing::PrivateBus::Available()) {
      GTEST_SKIP() << "dbus-daemon or python3-dbusmock is missing (scripts/setup)";
    }
    std::filesystem::create_directory(bin());
    Error err = bus_.Start(dir_.path());
    ASSERT_FALSE(err) << err.message();
    // The chooser sees this bus, and only the test's programs.
    busEnv_.emplace("DBUS_SESSION_BUS_ADDRESS", bus_.Address());
    pathEnv_.emplace("PATH", bin().string());
  }

  // The environment is restored first, then the portal is ended while its bus is still running;
  // the bus itself goes later, with the members.
  void TearDown() override {
    pathEnv_.reset();
    busEnv_.reset();
    portal_.reset();
  }

  std::filesystem::path bin() const { return dir_.path() / "bin"; }

  // The fake portal with these template parameters (JSON).
  void startPortal(const std::string& parameters) {
    Result<testing::ChildProcess> portal =
        bus_.StartMock({"--template", BV_FAKE_PORTAL, "--parameters", parameters});
    ASSERT_TRUE(portal) << portal.error().message();
    portal_.emplace(std::move(*portal));
    // A started process has not yet taken its name on the bus. Without this wait PickFolder could
    // find no portal and turn to the programs on PATH.
    ASSERT_TRUE(pollFor([&] { return portalVersion() > 0; })) << "the fake portal did not start";
  }

  // The path of the request the fake portal made last.
  std::string lastRequest() {
    // The fake offers its last request as a property, read over the test's own connection. A
    // failed call, such as one made when no portal is there, gives an empty path.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.Connection(), kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.portal.FileChooser", "last_request"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply == nullptr) return "";
    GVariant* v = nullptr;
    g_variant_get(reply, "(v)", &v);
    // Copied into a string before v is released, since the text returned by g_variant_get_string
    // belongs to the variant.
    std::string path = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    g_variant_unref(reply);
    return path;
  }

  // Returns 0 when nobody answers under the portal's name. The tests poll this both to see the
  // portal arrive and to see it gone.
  unsigned portalVersion() {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.Connection(), kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.portal.FileChooser", "version"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply == nullptr) return 0;
    GVariant* v = nullptr;
    g_variant_get(reply, "(v)", &v);
    unsigned version = g_variant_get_uint32(v);
    g_variant_unref(v);
    g_variant_unref(reply);
    return version;
  }

  // The calls of one method the fake portal's object at path recorded, each
  // as its arguments' text.
  std::vector<std::string> calls(const std::string& path, const std::string& method) {
    std::vector<std::string> out;
    Result<std::vector<testing::VariantPtr>> got = bus_.MockCalls(kPortal, path, method);
    if (!got) {
      // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
      // an empty list returned.
      ADD_FAILURE() << got.error().message();
      return out;
    }
    for (const testing::VariantPtr& args : *got) {
      // Printed without type annotations, so the tests can look for plain pieces such as 'modal':
      // <true>. The text is allocated by GLib and has to be freed here.
      gchar* text = g_variant_print(args.get(), FALSE);
      out.emplace_back(text);
      g_free(text);
    }
    return out;
  }

  // A program on the test's PATH: writes its arguments, one a line, to
  // <name>.args, prints `out` and exits with `code`.
  void fakeProgram(const std::string& name, const std::string& out, int code) {
    std::filesystem::path script = bin() / name;
    // The script names its shell by full path and otherwise uses printf and exit, which common
    // shells have built in, so it runs although PATH holds nothing but the fakes.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile(name).string()
                          << "'\nprintf '%s\\n' '" << out << "'\nexit " << code << "\n";
    ::chmod(script.c_str(), 0755);
  }
  std::filesystem::path argsFile(const std::string& name) const {
    return dir_.path() / (name + ".args");
  }
  std::string argsOf(const std::string& name) const {
    // A program that never ran left no file, and reading it gives an empty text.
    std::ifstream in(argsFile(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Members are destroyed in reverse order, so the bus stops before the temporary folder it was
  // started with is removed.
  testing::TempDir dir_;
  testing::PrivateBus bus_;
  std::optional<testing::ChildProcess> portal_;
  std::optional<testing::ScopedEnv> busEnv_;
  std::optional<testing::ScopedEnv> pathEnv_;
};

TEST_F(FolderPickerTest, PortalChoiceIsThePathOfTheUri) {
  startPortal(R"({"version": 4, "response": 0,
                  "uris": ["file:///home/p/Spiele%20und%20M%C3%A4use/%E4%B8%96%E7%95%8C"]})");
  // The portal is there: a zenity on PATH is not asked.
  fakeProgram("zenity", "/wrong", 0);
  Result<std::optional<std::string>> got =
      PickFolder({.title = "Pick the game's folder", .startFolder = "/home/p/Games"});
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(got->has_value());
  // The address is percent-decoded as UTF-8 bytes: %20 is a blank and %C3%A4 together make the
  // single letter ä.
  EXPECT_EQ(**got, "/home/p/Spiele und Mäuse/世界");
  EXPECT_FALSE(std::filesystem::exists(argsFile("zenity")));

  std::vector<std::string> open = calls(kPortalPath, "OpenFile");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NE(open[0].find("Pick the game's folder"), std::string::npos) << open[0];
  EXPECT_NE(open[0].find("'directory': <true>"), std::string::npos) << open[0];
  EXPECT_NE(open[0].find("'modal': <true>"), std::string::npos) << open[0];
  EXPECT_NE(open[0].find("'handle_token'"), std::string::npos) << open[0];
  // GVariant prints a byte string with a b in front. The start folder travels as bytes because a
  // file name on this platform need not be valid UTF-8, which a D-Bus string must be.
  EXPECT_NE(open[0].find("b'/home/p/Games'"), std::string::npos) << open[0];
}

TEST_F(FolderPickerTest, AnswerBeforeTheReplyIsNotMissed) {
  // Seen only by a subscription made before the call, to the path the
  // portal derives from the caller's name and the token.
  startPortal(R"({"early": true, "uris": ["file:///srv/a%20b"]})");
  // The short limit turns a missed answer into an error after 5 s, which the next assertion
  // catches.
  Result<std::optional<std::string>> got =
      PickFolder({.title = "t", .startFolder = "", .limit = 5s});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->value_or("(none)"), "/srv/a b");
}

TEST_F(FolderPickerTest, PortalAnswersOtherThanAChoice) {
  // Response 1 is the user's cancel and gives success without a path. Response 2, a success
  // without addresses, and an address that is no local file are errors.
  struct Case {
    const char* parameters;
    bool ok;  // a cancel; otherwise an error
  } cases[] = {
      {R"({"response": 1})", true},
      {R"({"response": 2})", false},
      {R"({"response": 0, "uris": []})", false},
      {R"({"response": 0, "uris": ["https://example.invalid/x"]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    startPortal(c.parameters);
    Result<std::optional<std::string>> got = PickFolder({.title = "t", .startFolder = ""});
    if (c.ok) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_FALSE(got->has_value());
    } else {
      ASSERT_FALSE(got);
      // A chooser was there and failed, which must stay distinct from having none at all.
      EXPECT_FALSE(Is(got.error(), errNoFolderPicker)) << got.error().message();
    }
    portal_.reset();
    // The next case starts a portal under the same name. If the old one were still there, the wait
    // in startPortal could be satisfied by it, and the case would run against the wrong
    // parameters.
    ASSERT_TRUE(pollFor([&] { return portalVersion() == 0; }));
  }
}

TEST_F(FolderPickerTest, UnansweredPortalRequestIsClosedAtTheLimit) {
  startPortal(R"({"answer": false})");
  auto start = std::chrono::steady_clock::now();
  Result<std::optional<std::string>> got =
      PickFolder({.title = "t", .startFolder = "", .limit = 1s});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message().find("no answer"), std::string::npos) << got.error().message();
  // The chooser the portal showed was closed.
  std::string request = lastRequest();
  ASSERT_FALSE(request.empty());
  // The request is an object of its own on the bus, so its Close call is recorded under the path
  // the portal gave it and not under the portal's.
  EXPECT_EQ(calls(request, "Close").size(), 1u);
}

TEST_F(FolderPickerTest, PortalLeavingEndsTheWait) {
  startPortal(R"({"answer": false})");
  // PickFolder blocks this thread, so another one ends the portal. It waits for a request first,
  // as a portal gone before the call would lead to the fallback and not to an interrupted wait.
  std::thread leave([&] {
    pollFor([&] { return !lastRequest().empty(); });
    portal_->Kill();
  });
  auto start = std::chrono::steady_clock::now();
  Result<std::optional<std::string>> got =
      PickFolder({.title = "t", .startFolder = "", .limit = 60s});
  leave.join();
  // Far below the limit of 60 s, so the wait must have ended because the portal left and not
  // because time ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message().find("left the bus"), std::string::npos) << got.error().message();
}

TEST_F(FolderPickerTest, TooOldPortalFallsBackToZenity) {
  // The portal's file chooser can pick folders only from version 3 on, so version 2 must not be
  // asked at all.
  startPortal(R"({"version": 2})");
  fakeProgram("zenity", "/home/p/Mäuse und Spiele", 0);
  fakeProgram("kdialog", "/wrong", 0);
  Result<std::optional<std::string>> got =
      PickFolder({.title = "Pick the game's folder", .startFolder = "/home/p"});
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ(**got, "/home/p/Mäuse und Spiele");
  // The slash added to /home/p makes zenity open inside that folder; without it the last part
  // would be taken as a name to select in /home.
  EXPECT_EQ(argsOf("zenity"),
            "--file-selection\n--directory\n--title=Pick the game's folder\n--filename=/home/p/\n");
  EXPECT_TRUE(calls(kPortalPath, "OpenFile").empty());
  EXPECT_FALSE(std::filesystem::exists(argsFile("kdialog")));
}

TEST_F(FolderPickerTest, ProgramsWithoutAPortal) {
  // Exit code 1 is a cancel for both programs, and another code such as 5 is an error. The fake
  // prints a path in every case, so these also show that output is ignored unless the program
  // exits with 0.
  struct Case {
    const char* program;
    int code;
    bool ok;
    bool chosen;
    const char* args;
  } cases[] = {
      {"zenity", 1, true, false, "--file-selection\n--directory\n--title=T\n"},
      {"zenity", 5, false, false, "--file-selection\n--directory\n--title=T\n"},
      {"kdialog", 0, true, true, "--getexistingdirectory\n--title\nT\n"},
      {"kdialog", 1, true, false, "--getexistingdirectory\n--title\nT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " exits " + std::to_string(c.code));
    // Emptied for each case: a zenity left from an earlier one would be asked before kdialog.
    std::filesystem::remove_all(bin());
    std::filesystem::create_directory(bin());
    fakeProgram(c.program, "/srv/games/Käse", c.code);
    Result<std::optional<std::string>> got = PickFolder({.title = "T", .startFolder = ""});
    EXPECT_EQ(argsOf(c.program), c.args);
    ASSERT_EQ(got.has_value(), c.ok) << (got ? "" : got.error().message());
    if (!c.ok) {
      EXPECT_FALSE(Is(got.error(), errNoFolderPicker));
      continue;
    }
    if (c.chosen) {
      EXPECT_EQ(got->value_or("(none)"), "/srv/games/Käse");
    } else {
      EXPECT_FALSE(got->has_value());
    }
  }
}

TEST_F(FolderPickerTest, NoChooserAtAll) {
  // No portal on the bus, then no bus at all; nothing on PATH either way.
  Result<std::optional<std::string>> got = PickFolder({.title = "T", .startFolder = ""});
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), errNoFolderPicker)) << got.error().message();

  // The address names a socket that does not exist, so connecting to the bus itself fails, where
  // the call before had a bus without a portal. Both must give the same error.
  testing::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS",
                           "unix:path=" + (dir_.path() / "nobus").string());
  got = PickFolder({.title = "T", .startFolder = ""});
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), errNoFolderPicker)) << got.error().message();
}

}  // namespace
}  // namespace bv
