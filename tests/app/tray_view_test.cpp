/*
 * Checks how a Status and a given moment become the tray's texts and item states. ViewOf joins the
 * status line from parts, using ago for the last sync, and derives the error title from the last
 * error; cutError, which limits its length, is also tested alone. The moment is passed in, so no
 * result depends on the clock. The language is state shared by the whole process: most
 * expectations are English, and tests that change it must set it back.
 */
#include "app/tray_view.h"

#include <gtest/gtest.h>

#include "platform/local_time.h"
#include "service/client_errors.h"
#include "service/pairing.h"
#include "text/tr.h"

namespace bv {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// The separator between the parts of a status line: a middle dot with a space on each side,
// written as UTF-8 bytes.
const std::string kDot = " \xC2\xB7 ";
// A fixed present, far enough from the epoch that the tests can subtract hours from it.
const system_clock::time_point kNow = system_clock::time_point{} + 20000h;

// One install is included because an empty list adds "WoW not found" to the status line.
Status paired() {
  Status s;
  s.Paired = true;
  s.Installs.push_back(Install{});
  return s;
}

// A status counts as pairing when this pointer is set, whether or not it is also paired.
std::shared_ptr<Pairing> pairingWith(std::string code) {
  auto p = std::make_shared<Pairing>();
  p->UserCode = std::move(code);
  return p;
}

// Both sides of each limit. Units are cut, not rounded: 3599 s is 59 min and 47 h 59 min is 47 h.
// A time in the future, as after a clock change, reads "just now".
TEST(AgoTest, RelativeTimes) {
  struct Case {
    system_clock::duration d;
    std::string want;
  } cases[] = {
      {-5s, "just now"},     {0s, "just now"},   {59s, "just now"},         {60s, "1 min ago"},
      {3599s, "59 min ago"}, {3600s, "1 h ago"}, {47h + 59min, "47 h ago"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ago(kNow - c.d, kNow), c.want) << c.d.count();
  }
}

TEST(AgoTest, FromTwoDaysOnTheLocalDate) {
  // Noon on 5 March 2025 in local time, whatever the zone.
  system_clock::time_point upload = FromLocalTime(LocalTime{2025, 3, 5, 12, 0, 0});
  // The switch to a date comes at exactly 48 hours: one second less still gives "47 h ago". From
  // then on the text is the upload's own date, however long ago it was.
  EXPECT_EQ(ago(upload, upload + 48h), "2025-03-05");
  EXPECT_EQ(ago(upload, upload + 400 * 24h), "2025-03-05");
  EXPECT_EQ(ago(upload, upload + 48h - 1s), "47 h ago");
}

TEST(TrayViewTest, StatusLines) {
  struct Case {
    const char* name;
    Status status;
    std::string want;
  };
  // The cases build on each other by copying, so each differs from its base in a single field.
  Status notPaired;
  notPaired.Installs.push_back(Install{});
  Status waiting = paired();
  Status synced = paired();
  synced.LastSync = kNow - 61s;
  Status pairingWins = paired();
  pairingWins.Pairing = pairingWith("BCDF-GHJK");
  Status noWow = notPaired;
  noWow.Installs.clear();
  Status oneShot = waiting;
  oneShot.Screenshots = 1;
  // Not paired and without installs by default, so this one status brings out the pairing text and
  // both suffixes, which fixes their order: the missing game before the screenshots.
  Status everything;
  everything.Pairing = pairingWith("XZ");
  everything.Screenshots = 2;
  Case cases[] = {
      {"not paired", notPaired, "Not connected"},
      {"waiting", waiting, "Connected" + kDot + "waiting for the game to save"},
      {"synced", synced, "Connected" + kDot + "last sync 1 min ago"},
      {"pairing wins", pairingWins, "Approve code BCDF-GHJK in your browser"},
      {"no game", noWow, "Not connected" + kDot + "WoW not found"},
      {"one screenshot", oneShot,
       "Connected" + kDot + "waiting for the game to save" + kDot + "1 screenshot sent"},
      {"suffixes in order", everything,
       "Approve code XZ in your browser" + kDot + "WoW not found" + kDot + "2 screenshots sent"},
  };
  for (const Case& c : cases) {
    TrayView v = ViewOf(c.status, kNow);
    EXPECT_EQ(v.statusLine, c.want) << c.name;
    EXPECT_EQ(v.tooltip, "Brisvane: " + c.want) << c.name;
  }
}

// Connect shows only when neither paired nor pairing. Cancelling follows pairing, syncing and
// disconnecting follow paired, and the review item needs only a screenshot count above zero, so
// the states can overlap as in the fourth row.
TEST(TrayViewTest, ItemStates) {
  struct Case {
    const char* name;
    bool paired;
    bool pairing;
    int64_t shots;
    bool connect, cancelPair, syncNow, disconnect, review;
  } cases[] = {
      {"not paired", false, false, 0, true, false, false, false, false},
      {"pairing", false, true, 0, false, true, false, false, false},
      {"paired", true, false, 0, false, false, true, true, false},
      {"paired and pairing again", true, true, 3, false, true, true, true, true},
      {"screenshots while not paired", false, false, 1, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    Status s;
    s.Paired = c.paired;
    if (c.pairing) s.Pairing = pairingWith("C");
    s.Screenshots = c.shots;
    TrayView v = ViewOf(s, kNow);
    EXPECT_EQ(v.connectVisible, c.connect) << c.name;
    EXPECT_EQ(v.cancelPairVisible, c.cancelPair) << c.name;
    EXPECT_EQ(v.syncNowEnabled, c.syncNow) << c.name;
    EXPECT_EQ(v.disconnectVisible, c.disconnect) << c.name;
    EXPECT_EQ(v.reviewShotsVisible, c.review) << c.name;
  }
}

TEST(TrayViewTest, ErrorLine) {
  const std::string warn = "\xE2\x9A\xA0 ";
  const std::string ellipsis = "\xE2\x80\xA6";
  Status s = paired();
  EXPECT_FALSE(ViewOf(s, kNow).errorVisible);

  // 90 characters are the most shown in full. With 91, the first 89 are kept and the ellipsis
  // makes 90 again; the warning sign in front is not counted.
  s.LastError = std::string(90, 'e');
  TrayView v = ViewOf(s, kNow);
  EXPECT_TRUE(v.errorVisible);
  EXPECT_EQ(v.errorTitle, warn + std::string(90, 'e'));

  s.LastError = std::string(91, 'e');
  EXPECT_EQ(ViewOf(s, kNow).errorTitle, warn + std::string(89, 'e') + ellipsis);
}

// Counted in characters, whatever their length in UTF-8: a Chinese or
// Russian line is cut where an English one of as many letters would be.
TEST(TrayViewTest, ErrorLineIsCutByCharacters) {
  const std::string ellipsis = "\xE2\x80\xA6";
  auto times = [](std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  struct Case {
    std::string unit;                 // one character
  } cases[] = {{"\xE6\x97\xA0"},      // 无: 3 bytes
               {"\xD1\x8F"},          // я: 2 bytes
               {"\xF0\x9F\x98\x80"},  // 😀: 4 bytes
               {"\xEA\xB0\x80"}};     // 가: 3 bytes
  // Were bytes counted, 90 of the four-byte character would be 360 and be cut; here they must come
  // back unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(cutError(times(c.unit, 90)), times(c.unit, 90)) << c.unit;
    EXPECT_EQ(cutError(times(c.unit, 91)), times(c.unit, 89) + ellipsis) << c.unit;
    EXPECT_EQ(cutError(times(c.unit, 400)), times(c.unit, 89) + ellipsis) << c.unit;
  }
  // Mixed: the cut falls after the 89th character, never inside one.
  const std::string mixed = std::string(88, 'e') + "\xE6\x97\xA0\xD1\x8F" + "tail";
  // 94 characters in all: 88 letters, two wide characters and four of the tail. The letters and
  // the first wide character make the 89 that stay.
  EXPECT_EQ(cutError(mixed), std::string(88, 'e') + "\xE6\x97\xA0" + ellipsis);
  // A byte that is no UTF-8 counts as one character of its own.
  const std::string stray = std::string(89, 'e') + "\xFF" + "\xE6\x97\xA0";
  // 89 letters, the stray byte and one wide character are 91, one too many, so the cut drops both
  // of the last two.
  EXPECT_EQ(cutError(stray), std::string(89, 'e') + ellipsis);
  // One letter fewer makes exactly 90, so nothing is cut and the stray byte is passed on as it is.
  EXPECT_EQ(cutError(std::string(88, 'e') + "\xFF\xE6\x97\xA0"),
            std::string(88, 'e') + "\xFF\xE6\x97\xA0");
}

}  // namespace
}  // namespace bv

namespace bv {
namespace {

// TearDown also runs after a failed ASSERT, so a failing test does not leave its language to the
// tests that expect English.
class TranslatedViewTest : public ::testing::Test {
 protected:
  void TearDown() override { SetCurrentLanguage(Lang::kEn); }
};

TEST_F(TranslatedViewTest, StatusAndRelativeTimesInTheCurrentLanguage) {
  SetCurrentLanguage(Lang::kDe);
  Status s = paired();
  s.LastSync = kNow - 5min;
  s.Screenshots = 2;
  EXPECT_EQ(ViewOf(s, kNow).statusLine, "Verbunden" + kDot + "letzte Synchronisierung vor 5 Min." +
                                            kDot + "2 Screenshots gesendet");
  // The same record with one screenshot and no install: the noun turns singular, and the missing
  // game moves in between sync and screenshots.
  s.Installs.clear();
  s.Screenshots = 1;
  s.LastSync = kNow;
  EXPECT_EQ(ViewOf(s, kNow).statusLine, "Verbunden" + kDot + "letzte Synchronisierung gerade eben" +
                                            kDot + "WoW nicht gefunden" + kDot +
                                            "1 Screenshot gesendet");
  SetCurrentLanguage(Lang::kRu);
  // Russian has its own plural form for 2 to 4, so this fails if only one and many are told apart.
  EXPECT_EQ(ago(kNow - 2h, kNow), "2 часа назад");
  SetCurrentLanguage(Lang::kFr);
  EXPECT_EQ(ago(kNow - 1min, kNow), "il y a 1 min");
}

TEST_F(TranslatedViewTest, ErrorFramesAreTranslatedAndTheirDetailsKept) {
  SetCurrentLanguage(Lang::kDe);
  const std::string warn = "\xE2\x9A\xA0 ";
  Status s = paired();
  // A known English frame is replaced and its variable part, such as the address or the reason, is
  // carried over untranslated. The frame must fit the whole text: "Pairing failed" without a
  // reason, or the not-connected message with "x " in front, stays as it is.
  struct Case {
    std::string error, want;
  } cases[] = {
      {"Pairing failed: the code expired", "Kopplung fehlgeschlagen: the code expired"},
      {"Could not reach https://a.example:8443: connection refused",
       "https://a.example:8443 nicht erreichbar: connection refused"},
      {"Gallery full on brisvane.example; screenshots paused",
       "Galerie auf brisvane.example voll; Screenshots pausiert"},
      {"the service answered 500", "the service answered 500"},
      {"Pairing failed", "Pairing failed"},
      // The one the player must act on: pair again.
      {errNotConnected.message(), "Dieser PC ist nicht mehr mit deinem Account verbunden"},
      {"x " + errNotConnected.message(), "x " + errNotConnected.message()},
  };
  for (const Case& c : cases) {
    s.LastError = c.error;
    EXPECT_EQ(ViewOf(s, kNow).errorTitle, warn + c.want) << c.error;
  }
}

}  // namespace
}  // namespace bv
