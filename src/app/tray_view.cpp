#include "app/tray_view.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "base/split.h"
#include "platform/local_time.h"
#include "service/pairing.h"
#include "text/tr.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr size_t kMaxError = 90;              // characters
constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026
constexpr char kDot[] = " \xC2\xB7 ";         // " · " (U+00B7)
constexpr char kWarning[] = "\xE2\x9A\xA0 ";  // "⚠ " (U+26A0)

// Where the connection stands: pairing, connected (and the last sync) or not.
std::string connectionText(const Status& s, std::chrono::system_clock::time_point now) {
  if (s.Pairing) return Fmt(Tr("Approve code %s in your browser"), {s.Pairing->UserCode});
  if (!s.Paired) return Tr("Not connected");
  if (s.LastSync == std::chrono::system_clock::time_point{}) {
    return Tr("Connected") + kDot + Tr("waiting for the game to save");
  }
  // TRANSLATORS: %s is a relative time ("just now", "5 min ago") or, from
  // two days on, a date (2025-03-05).
  const std::string lastSync = Fmt(Tr("last sync %s"), {ago(s.LastSync, now)});
  return Tr("Connected") + kDot + lastSync;
}

// The notes after it: no game found, screenshots sent.
std::string notesText(const Status& s) {
  std::string text;
  if (s.Installs.empty()) text += kDot + Tr("WoW not found");
  if (s.Screenshots > 0) {
    text += kDot + Fmt(TrN("%d screenshot sent", "%d screenshots sent", s.Screenshots),
                       {std::to_string(s.Screenshots)});
  }
  return text;
}

// The agent's error lines that are fixed texts: the one the player must act
// on (the service's word that the device token is no longer valid).
constexpr const char* kErrorTexts[] = {
    N_("this PC is no longer connected to your account"),
};

// The agent's error lines that have a fixed frame around their details; the
// details (the service's or the system's words) stay as they are.
constexpr const char* kErrorFormats[] = {
    N_("Pairing failed: %s"),
    N_("Could not reach %s: %s"),
    N_("Gallery full on %s; screenshots paused"),
};

// The pieces of text that fill format's %s placeholders, if text has its
// frame; each placeholder but the last takes the shortest piece.
std::optional<std::vector<std::string_view>> piecesOf(std::string_view format,
                                                      std::string_view text) {
  const std::vector<std::string_view> literals = SplitAll(format, "%s");
  if (!text.starts_with(literals.front()) || !text.ends_with(literals.back()) ||
      text.size() < literals.front().size() + literals.back().size()) {
    return std::nullopt;
  }
  std::vector<std::string_view> pieces;
  size_t at = literals.front().size();
  const size_t end = text.size() - literals.back().size();
  for (size_t i = 1; i + 1 < literals.size(); ++i) {
    const size_t found = text.find(literals[i], at);
    if (found == text.npos || found + literals[i].size() > end) return std::nullopt;
    pieces.push_back(text.substr(at, found - at));
    at = found + literals[i].size();
  }
  if (literals.size() > 1) pieces.push_back(text.substr(at, end - at));
  return pieces;
}

std::string translatedError(std::string_view text) {
  for (const char* fixed : kErrorTexts) {
    if (text == fixed) return Tr(fixed);
  }
  for (const char* format : kErrorFormats) {
    std::optional<std::vector<std::string_view>> pieces = piecesOf(format, text);
    if (!pieces) continue;
    std::string out = Tr(format);
    // Fmt takes a list: the frames have at most two pieces.
    if (pieces->size() == 1) return Fmt(out, {(*pieces)[0]});
    if (pieces->size() == 2) return Fmt(out, {(*pieces)[0], (*pieces)[1]});
  }
  return std::string(text);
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
  if (v.errorVisible) v.errorTitle = kWarning + cutError(translatedError(s.LastError));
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
  if (d < 60s) return Tr("just now");
  if (d < 1h) {
    const int64_t m = std::chrono::duration_cast<std::chrono::minutes>(d).count();
    return Fmt(TrN("%d min ago", "%d min ago", m), {std::to_string(m)});
  }
  if (d < 48h) {
    const int64_t h = std::chrono::duration_cast<std::chrono::hours>(d).count();
    return Fmt(TrN("%d h ago", "%d h ago", h), {std::to_string(h)});
  }
  LocalTime local = ToLocalTime(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.year, local.month, local.day);
  return buf;
}

std::string cutError(std::string_view text) {
  // Counted in characters: a byte that is not part of a UTF-8 sequence
  // counts as one.
  size_t count = 0, cut = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    if (count == kMaxError - 1) cut = i;  // where the "…" goes if the text is longer
    if (count == kMaxError) return std::string(text.substr(0, cut)) + kEllipsis;
    const size_t n = static_cast<unsigned char>(text[i]) < 0x80 ? 0 : Utf8SequenceLength(text, i);
    i += n == 0 ? 1 : n;
  }
  return std::string(text);
}

}  // namespace bv
