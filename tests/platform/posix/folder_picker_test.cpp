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
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr char kDbusDaemon[] = "/usr/bin/dbus-daemon";
constexpr char kPython[] = "/usr/bin/python3";
constexpr char kDbusmock[] = "/usr/lib/python3/dist-packages/dbusmock";
constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

template <typename F>
bool pollFor(F check, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

class FolderPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDbusDaemon) || !std::filesystem::exists(kDbusmock)) {
      GTEST_SKIP() << "dbus-daemon or python3-dbusmock is missing (scripts/setup)";
    }
    std::filesystem::create_directory(bin());
    std::string socket = (dir_.path() / "bus").string();
    address_ = "unix:path=" + socket;
    std::string config = (dir_.path() / "bus.conf").string();
    std::ofstream(config) << "<busconfig><type>session</type><listen>" << address_
                          << "</listen><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    Result<testing::ChildProcess> daemon = testing::ChildProcess::Start(
        kDbusDaemon, {"--config-file=" + config, "--nofork", "--nopidfile"});
    ASSERT_TRUE(daemon) << daemon.error().message();
    daemon_.emplace(std::move(*daemon));
    ASSERT_TRUE(pollFor([&] { return std::filesystem::exists(socket); })) << "no bus";
    GError* err = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    ASSERT_NE(bus_, nullptr) << err->message;
    // The chooser sees this bus, and only the test's programs.
    busEnv_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    pathEnv_.emplace("PATH", bin().string());
  }

  void TearDown() override {
    pathEnv_.reset();
    busEnv_.reset();
    if (bus_ != nullptr) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    portal_.reset();
    daemon_.reset();
  }

  std::filesystem::path bin() const { return dir_.path() / "bin"; }

  // The fake portal with these template parameters (JSON).
  void startPortal(const std::string& parameters) {
    Result<testing::ChildProcess> portal = testing::ChildProcess::Start(
        kPython, {"-m", "dbusmock", "--template", BV_FAKE_PORTAL, "--parameters", parameters});
    ASSERT_TRUE(portal) << portal.error().message();
    portal_.emplace(std::move(*portal));
    ASSERT_TRUE(pollFor([&] { return portalVersion() > 0; })) << "the fake portal did not start";
  }

  // The path of the request the fake portal made last.
  std::string lastRequest() {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.portal.FileChooser", "last_request"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply == nullptr) return "";
    GVariant* v = nullptr;
    g_variant_get(reply, "(v)", &v);
    std::string path = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    g_variant_unref(reply);
    return path;
  }

  unsigned portalVersion() {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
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
    GError* err = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kPortal, path.c_str(), "org.freedesktop.DBus.Mock", "GetMethodCalls",
        g_variant_new("(s)", method.c_str()), G_VARIANT_TYPE("(a(tav))"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, &err);
    std::vector<std::string> out;
    if (reply == nullptr) {
      ADD_FAILURE() << "the portal's calls: " << err->message;
      g_clear_error(&err);
      return out;
    }
    GVariantIter* it;
    g_variant_get(reply, "(a(tav))", &it);
    GVariant* args;
    while (g_variant_iter_next(it, "(t@av)", nullptr, &args)) {
      gchar* text = g_variant_print(args, FALSE);
      out.emplace_back(text);
      g_free(text);
      g_variant_unref(args);
    }
    g_variant_iter_free(it);
    g_variant_unref(reply);
    return out;
  }

  // A program on the test's PATH: writes its arguments, one a line, to
  // <name>.args, prints `out` and exits with `code`.
  void fakeProgram(const std::string& name, const std::string& out, int code) {
    std::filesystem::path script = bin() / name;
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile(name).string()
                          << "'\nprintf '%s\\n' '" << out << "'\nexit " << code << "\n";
    ::chmod(script.c_str(), 0755);
  }
  std::filesystem::path argsFile(const std::string& name) const {
    return dir_.path() / (name + ".args");
  }
  std::string argsOf(const std::string& name) const {
    std::ifstream in(argsFile(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing::TempDir dir_;
  std::string address_;
  std::optional<testing::ChildProcess> daemon_;
  std::optional<testing::ChildProcess> portal_;
  std::optional<testing::ScopedEnv> busEnv_;
  std::optional<testing::ScopedEnv> pathEnv_;
  GDBusConnection* bus_ = nullptr;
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
  EXPECT_EQ(**got, "/home/p/Spiele und Mäuse/世界");
  EXPECT_FALSE(std::filesystem::exists(argsFile("zenity")));

  std::vector<std::string> open = calls(kPortalPath, "OpenFile");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NE(open[0].find("Pick the game's folder"), std::string::npos) << open[0];
  EXPECT_NE(open[0].find("'directory': <true>"), std::string::npos) << open[0];
  EXPECT_NE(open[0].find("'modal': <true>"), std::string::npos) << open[0];
  EXPECT_NE(open[0].find("'handle_token'"), std::string::npos) << open[0];
  EXPECT_NE(open[0].find("b'/home/p/Games'"), std::string::npos) << open[0];
}

TEST_F(FolderPickerTest, AnswerBeforeTheReplyIsNotMissed) {
  // Seen only by a subscription made before the call, to the path the
  // portal derives from the caller's name and the token.
  startPortal(R"({"early": true, "uris": ["file:///srv/a%20b"]})");
  Result<std::optional<std::string>> got =
      PickFolder({.title = "t", .startFolder = "", .limit = 5s});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->value_or("(none)"), "/srv/a b");
}

TEST_F(FolderPickerTest, PortalAnswersOtherThanAChoice) {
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
      EXPECT_FALSE(Is(got.error(), errNoFolderPicker)) << got.error().message();
    }
    portal_.reset();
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
  EXPECT_EQ(calls(request, "Close").size(), 1u);
}

TEST_F(FolderPickerTest, PortalLeavingEndsTheWait) {
  startPortal(R"({"answer": false})");
  std::thread leave([&] {
    pollFor([&] { return !lastRequest().empty(); });
    portal_->Kill();
  });
  auto start = std::chrono::steady_clock::now();
  Result<std::optional<std::string>> got =
      PickFolder({.title = "t", .startFolder = "", .limit = 60s});
  leave.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message().find("left the bus"), std::string::npos) << got.error().message();
}

TEST_F(FolderPickerTest, TooOldPortalFallsBackToZenity) {
  startPortal(R"({"version": 2})");
  fakeProgram("zenity", "/home/p/Mäuse und Spiele", 0);
  fakeProgram("kdialog", "/wrong", 0);
  Result<std::optional<std::string>> got =
      PickFolder({.title = "Pick the game's folder", .startFolder = "/home/p"});
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ(**got, "/home/p/Mäuse und Spiele");
  EXPECT_EQ(argsOf("zenity"),
            "--file-selection\n--directory\n--title=Pick the game's folder\n--filename=/home/p/\n");
  EXPECT_TRUE(calls(kPortalPath, "OpenFile").empty());
  EXPECT_FALSE(std::filesystem::exists(argsFile("kdialog")));
}

TEST_F(FolderPickerTest, ProgramsWithoutAPortal) {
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

  testing::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS",
                           "unix:path=" + (dir_.path() / "nobus").string());
  got = PickFolder({.title = "T", .startFolder = ""});
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), errNoFolderPicker)) << got.error().message();
}

}  // namespace
}  // namespace bv
