#include "app/tray_view.h"

#include <cstdio>

#include "platform/local_time.h"
#include "service/pairing.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMaxError = 90;
constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026
constexpr char kDot[] = " \xC2\xB7 ";         // " · " (U+00B7)
constexpr char kWarning[] = "\xE2\x9A\xA0 ";  // "⚠ " (U+26A0)

// Where the connection stands: pairing, connected (and the last sync) or not.
std::string connectionText(const Status& s, std::chrono::system_clock::time_point now) {
  if (s.Pairing) return "Approve code " + s.Pairing->UserCode + " in your browser";
  if (!s.Paired) return "Not connected";
  if (s.LastSync == std::chrono::system_clock::time_point{}) {
    return std::string("Connected") + kDot + "waiting for the game to save";
  }
  return std::string("Connected") + kDot + "last sync " + ago(s.LastSync, now);
}

// The notes after it: no game found, screenshots sent.
std::string notesText(const Status& s) {
  std::string text;
  if (s.Installs.empty()) text += std::string(kDot) + "WoW not found";
  if (s.Screenshots > 0) {
    text += kDot + std::to_string(s.Screenshots) + " screenshot" + (s.Screenshots == 1 ? "" : "s") +
            " sent";
  }
  return text;
}

std::string statusText(const Status& s, std::chrono::system_clock::time_point now) {
  return connectionText(s, now) + notesText(s);
}

}  // namespace

TrayView ViewOf(const Status& s, std::chrono::system_clock::time_point now) {
  TrayView v;
  v.statusLine = statusText(s, now);
  v.tooltip = "Brisvane: " + v.statusLine;
  v.errorVisible = !s.LastError.empty();
  if (v.errorVisible) v.errorTitle = kWarning + cutError(s.LastError);
  const bool pairing = s.Pairing != nullptr;
  v.connectVisible = !pairing && !s.Paired;
  v.cancelPairVisible = pairing;
  v.disconnectVisible = s.Paired;
  v.syncNowEnabled = s.Paired;
  v.reviewShotsVisible = s.Screenshots > 0;
  return v;
}

std::string ago(std::chrono::system_clock::time_point t,
                std::chrono::system_clock::time_point now) {
  const auto d = now - t;
  if (d < 60s) return "just now";
  if (d < 1h)
    return std::to_string(std::chrono::duration_cast<std::chrono::minutes>(d).count()) + " min ago";
  if (d < 48h) {
    return std::to_string(std::chrono::duration_cast<std::chrono::hours>(d).count()) + " h ago";
  }
  LocalTime local = ToLocalTime(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.year, local.month, local.day);
  return buf;
}

std::string cutError(std::string_view text) {
  if (text.size() <= kMaxError) return std::string(text);
  // Never inside a character: back up over UTF-8 continuation bytes.
  size_t cut = kMaxError - 3;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + kEllipsis;
}

}  // namespace bv
