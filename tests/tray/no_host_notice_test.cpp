// The notice on a desktop without a tray, shown by a real notification
// service: python3-dbusmock's notification daemon on a private bus of the
// test's own. The wait before it runs on a FakeClock.
#include "platform/posix/no_host_notice.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/no_tray_text.h"
#include "platform/posix/desktop_notice.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/posix/private_bus.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr auto kLimit = 10s;  // real time for anything on the bus to happen

// Polls `check` every 20 ms until it holds or `limit` of real time has passed.
template <typename F>
bool pollFor(F check, std::chrono::milliseconds limit = kLimit) {
  return testing::Eventually(check, limit, 20ms);
}

// What the log received, line by line, without the (empty) stamps.
struct Lines {
  std::shared_ptr<Logger> log = std::make_shared<Logger>(
      [this](std::string_view line) {
        std::lock_guard lock(mu);
        got.emplace_back(line.substr(1, line.size() - 2));  // " message\n"
      },
      [] { return std::string(); });
  std::vector<std::string> all() {
    std::lock_guard lock(mu);
    return got;
  }
  std::mutex mu;
  std::vector<std::string> got;
};

class NoHostNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::PrivateBus::Available()) {
      GTEST_SKIP() << "dbus-daemon or python3-dbusmock is missing (scripts/setup)";
    }
    // Only the test's own notification service is ever on it.
    Error err = bus_.Start(dir_.path());
    ASSERT_FALSE(err) << err.message();
  }

  void TearDown() override { service_.reset(); }

  // The notification daemon on the bus, with these capabilities (its
  // defaults when empty).
  void startService(const std::string& capabilities = "") {
    std::vector<std::string> args = {"--template", "notification_daemon"};
    if (!capabilities.empty()) {
      args.insert(args.end(), {"--parameters", "{\"capabilities\": \"" + capabilities + "\"}"});
    }
    Result<testing::ChildProcess> service = bus_.StartMock(args);
    ASSERT_TRUE(service) << service.error().message();
    service_.emplace(std::move(*service));
    ASSERT_TRUE(pollFor([&] { return hasOwner(); })) << "the notification service did not start";
  }

  bool hasOwner() {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.Connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  struct Shown {
    std::string app, icon, title, body, desktopEntry;
  };

  // The notifications the service was asked to show, as it recorded them.
  std::vector<Shown> shown() {
    std::vector<Shown> calls;
    Result<std::vector<testing::VariantPtr>> got = bus_.MockCalls(kService, kPath, "Notify");
    if (!got) {
      ADD_FAILURE() << got.error().message();
      return calls;
    }
    for (const testing::VariantPtr& call : *got) {
      GVariant* args = call.get();
      auto text = [&](size_t i) {
        GVariant* boxed = g_variant_get_child_value(args, i);
        GVariant* v = g_variant_get_variant(boxed);
        std::string s = g_variant_get_string(v, nullptr);
        g_variant_unref(v);
        g_variant_unref(boxed);
        return s;
      };
      Shown s{text(0), text(2), text(3), text(4), ""};
      GVariant* boxed = g_variant_get_child_value(args, 6);
      GVariant* hints = g_variant_get_variant(boxed);
      const gchar* entry = nullptr;
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) s.desktopEntry = entry;
      g_variant_unref(hints);
      g_variant_unref(boxed);
      calls.push_back(std::move(s));
    }
    return calls;
  }

  std::function<Error()> show(DesktopNotice notice) {
    return [this, notice] { return ShowDesktopNotice(bus_.Connection(), notice); };
  }

  testing::TempDir dir_;
  testing::PrivateBus bus_;
  std::optional<testing::ChildProcess> service_;
  FakeClock clock_;
  Lines lines_;
};

constexpr char kShownLine[] =
    "no tray host after 15 s; a desktop notification says how to reach the program";

TEST_F(NoHostNoticeTest, ShownOnceWhenNoHostCameInTime) {
  startService();
  const std::string logPath = "/home/p/.config/Brisvane & Co/companion.log";
  {
    NoHostNotice notice(
        clock_, 15s, show({NoTrayTitle(), NoTrayBody(logPath), "/run/user/1/b c.png"}), lines_.log);
    ASSERT_TRUE(clock_.AwaitWaiters(1));
    clock_.Advance(14s);
    ASSERT_TRUE(clock_.AwaitWaiters(1));  // back to its wait: not yet
    EXPECT_TRUE(shown().empty());
    clock_.Advance(1s);
    ASSERT_TRUE(pollFor([&] { return lines_.all().size() == 1; })) << "nothing logged";
    clock_.Advance(1h);
  }  // the wait is over for good
  EXPECT_EQ(lines_.all(), std::vector<std::string>{kShownLine});
  std::vector<Shown> calls = shown();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].app, "Brisvane Zaduvovov");
  EXPECT_EQ(calls[0].title, NoTrayTitle());
  EXPECT_EQ(calls[0].icon, "file:///run/user/1/b%20c.png");
  EXPECT_EQ(calls[0].desktopEntry, "brisvane-companion");
  // This service reads markup: the body is escaped, and says where the log is.
  EXPECT_NE(calls[0].body.find("/home/p/.config/Brisvane &amp; Co/companion.log"),
            std::string::npos)
      << calls[0].body;
  EXPECT_EQ(calls[0].body.find("\"BrisvaneCompanion"), std::string::npos) << calls[0].body;
  EXPECT_NE(calls[0].body.find("&quot;BrisvaneCompanion -help&quot;"), std::string::npos);
}

TEST_F(NoHostNoticeTest, NeverOnceAHostAppeared) {
  startService();
  for (bool seenBeforeTheWait : {true, false}) {
    {
      NoHostNotice notice(clock_, 15s, show({"t", "b", ""}), lines_.log);
      if (!seenBeforeTheWait) {
        ASSERT_TRUE(clock_.AwaitWaiters(1));
        clock_.Advance(10s);
      }
      notice.HostSeen();
      clock_.Advance(1h);
    }  // joined: whatever it was going to do is done
    EXPECT_TRUE(shown().empty()) << seenBeforeTheWait;
    EXPECT_TRUE(lines_.all().empty()) << seenBeforeTheWait;
  }
}

TEST_F(NoHostNoticeTest, PlainTextForAServiceWithoutMarkup) {
  startService("body icon-static");
  ASSERT_FALSE(ShowDesktopNotice(bus_.Connection(), {"Title & more", "a < b & \"c\"", ""}));
  std::vector<Shown> calls = shown();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "Title & more");
  EXPECT_EQ(calls[0].body, "a < b & \"c\"");
  EXPECT_EQ(calls[0].icon, "");
}

TEST_F(NoHostNoticeTest, NoServiceIsLogged) {
  // The bus has no notification service.
  {
    NoHostNotice notice(clock_, 15s, show({"t", "b", ""}), lines_.log);
    ASSERT_TRUE(clock_.AwaitWaiters(1));
    clock_.Advance(15s);
    ASSERT_TRUE(pollFor([&] { return !lines_.all().empty(); })) << "nothing logged";
  }
  std::vector<std::string> got = lines_.all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(
      got[0].starts_with("no tray host after 15 s; the desktop notification failed: "
                         "desktop notification: "))
      << got[0];
  EXPECT_NE(got[0].find(kService), std::string::npos) << got[0];
}

}  // namespace
}  // namespace bv
