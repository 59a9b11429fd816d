// The tray icon's tooltip and menu as data, shared by the program's tasks,
// which change it, and the tray loop, which draws it and reports clicks.
// Portable; the drawing is the tray icon's business (tray_icon.h).
//
// Thread-safe: every operation may be called from any task.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

struct TrayItem {
  enum class Kind { kItem, kCheck, kSeparator };
  Kind kind = Kind::kItem;
  std::string title;
  std::string tooltip;  // empty: none
  bool enabled = true;
  bool visible = true;  // a hidden item keeps its place
  bool checked = false;
  // A child's name in clicks, unique among its top item's descendants and
  // chosen by the caller: a child is never known by its place, which may
  // change between drawing and click. A child without one (a header) is
  // never clicked.
  std::string key;
  // Not empty: the item opens a submenu of these (which may have children
  // of their own) and is never clicked itself.
  std::vector<TrayItem> children;

  bool operator==(const TrayItem&) const = default;
};

// A click: the top item's id, and for a child of it the child's key (empty
// for a plain item).
struct TrayClick {
  int id = -1;
  std::string key;

  bool operator==(const TrayClick&) const = default;
};

class TrayMenu {
 public:
  // Appends an item; gives its id (its place, counting from 0).
  int Add(TrayItem item);
  int AddSeparator();

  void SetTitle(int id, std::string title);
  void SetItemTooltip(int id, std::string tooltip);
  void SetEnabled(int id, bool on);
  void SetVisible(int id, bool on);
  void SetChecked(int id, bool on);
  bool Checked(int id) const;
  void SetTooltip(std::string text);
  // Replaces the item's children; an empty list makes it a plain item again.
  void SetChildren(int id, std::vector<TrayItem> children);
  // The descendant of top item `id` whose key is `key`, as it is now;
  // nothing once it is gone (the list changed since it was drawn).
  std::optional<TrayItem> Child(int id, std::string_view key) const;

  std::string Tooltip() const;
  std::vector<TrayItem> Items() const;

  // Called after every change, outside the lock, on the changing task; the
  // tray icon uses it to schedule a redraw. Set before the menu is shared.
  std::function<void()> OnChange;

  // Reports a click on an item. Clicks wait in order until a task takes
  // them, so that one made while a command still runs is not lost; beyond
  // kMaxQueuedClicks waiting, and after Close, they are dropped.
  void Click(TrayClick click);
  void Click(int id) { Click(TrayClick{id, {}}); }
  static constexpr size_t kMaxQueuedClicks = 16;
  // Waits for the next click; nothing once Close was called.
  std::optional<TrayClick> WaitClick();
  // Ends every present and future WaitClick; a click made while a task
  // waited still reaches that task.
  void Close();
  // Waits (at most `limit`, for real) until a task waits for a click and
  // every earlier click was taken, then clicks; false when none came. For
  // tests.
  bool ClickWhenWaitingForTesting(TrayClick click,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool ClickWhenWaitingForTesting(int id,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return ClickWhenWaitingForTesting(TrayClick{id, {}}, limit);
  }

 private:
  void edit(int id, const std::function<void(TrayItem&)>& change);
  void changed();

  mutable std::mutex mu_;
  std::string tooltip_;
  std::vector<TrayItem> items_;

  std::mutex click_mu_;
  std::condition_variable click_cv_;
  int waiting_ = 0;
  std::deque<TrayClick> clicks_;
  bool closed_ = false;
};

}  // namespace bv
