// What the tray shows for one agent Status: the status line, the tooltip,
// the error line and which menu items are shown or enabled. Pure: the same
// snapshot and moment always give the same view.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "companion/status.h"

namespace bv {

struct TrayView {
  std::string statusLine;
  std::string tooltip;  // "Brisvane: " + statusLine
  bool errorVisible = false;
  std::string errorTitle;  // "⚠ " + the error, cut to 90 characters; empty when hidden
  bool connectVisible = false;
  bool cancelPairVisible = false;
  bool syncNowEnabled = false;  // Sync now is always shown
  bool disconnectVisible = false;
  bool reviewShotsVisible = false;
};

TrayView ViewOf(const Status& status, std::chrono::system_clock::time_point now);

// The relative time of t: "just now", "%d min ago", "%d h ago", or from 48
// hours on the local calendar date "YYYY-MM-DD".
std::string ago(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now);

// The error line's text without its sign: at most 90 characters (UTF-8
// sequences, never split), a longer text becomes its first 89 and "…".
std::string cutError(std::string_view text);

}  // namespace bv
