/*
 * Keeps two pieces of shared state, each under its own mutex: the items with the tooltip, and the
 * queue of clicks. Changes to an existing item go through edit, which calls OnChange once the lock
 * is released, so that callback may read the menu back. Readers get copies, so nobody outside
 * holds a reference into the list. Clicks enter the queue from the tray side, and WaitClick hands
 * them out oldest first until Close.
 */
#include "platform/tray_menu.h"

#include <utility>

namespace bv {

int TrayMenu::Add(TrayItem item) {
  int id;
  {
    std::lock_guard lock(mu_);
    // Nothing erases or reorders items_, so an id stays valid for the menu's whole life.
    id = static_cast<int>(items_.size());
    items_.push_back(std::move(item));
  }
  changed();
  return id;
}

int TrayMenu::AddSeparator() {
  TrayItem sep;
  sep.kind = TrayItem::Kind::kSeparator;
  return Add(std::move(sep));
}

void TrayMenu::edit(int id, const std::function<void(TrayItem&)>& change) {
  {
    std::lock_guard lock(mu_);
    // An id outside the list changes nothing and does not call OnChange: with three items, 0 to 2
    // pass and 3 returns here.
    if (id < 0 || static_cast<size_t>(id) >= items_.size()) return;
    // Runs with mu_ held, so the callback must not call back into the menu: the mutex is not
    // recursive.
    change(items_[static_cast<size_t>(id)]);
  }
  changed();
}

void TrayMenu::SetTitle(int id, std::string title) {
  edit(id, [&](TrayItem& item) { item.title = std::move(title); });
}
void TrayMenu::SetItemTooltip(int id, std::string tooltip) {
  edit(id, [&](TrayItem& item) { item.tooltip = std::move(tooltip); });
}
void TrayMenu::SetEnabled(int id, bool on) {
  edit(id, [&](TrayItem& item) { item.enabled = on; });
}
void TrayMenu::SetVisible(int id, bool on) {
  edit(id, [&](TrayItem& item) { item.visible = on; });
}
void TrayMenu::SetChecked(int id, bool on) {
  edit(id, [&](TrayItem& item) { item.checked = on; });
}

bool TrayMenu::Checked(int id) const {
  std::lock_guard lock(mu_);
  if (id < 0 || static_cast<size_t>(id) >= items_.size()) return false;
  return items_[static_cast<size_t>(id)].checked;
}

void TrayMenu::SetTooltip(std::string text) {
  {
    std::lock_guard lock(mu_);
    tooltip_ = std::move(text);
  }
  changed();
}

void TrayMenu::SetChildren(int id, std::vector<TrayItem> children) {
  edit(id, [&](TrayItem& item) { item.children = std::move(children); });
}

namespace {

// Searches depth first, an item before its children. The pointer leads into the given list, so it
// is good only while the caller holds the lock.
const TrayItem* findKey(const std::vector<TrayItem>& items, std::string_view key) {
  for (const TrayItem& it : items) {
    if (it.key == key) return &it;
    if (const TrayItem* found = findKey(it.children, key)) return found;
  }
  return nullptr;
}

}  // namespace

std::optional<TrayItem> TrayMenu::Child(int id, std::string_view key) const {
  std::lock_guard lock(mu_);
  // An empty key is refused because headers have empty keys too, and the search would return the
  // first of them.
  if (id < 0 || static_cast<size_t>(id) >= items_.size() || key.empty()) return std::nullopt;
  const TrayItem* found = findKey(items_[static_cast<size_t>(id)].children, key);
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::string TrayMenu::Tooltip() const {
  std::lock_guard lock(mu_);
  return tooltip_;
}

std::vector<TrayItem> TrayMenu::Items() const {
  std::lock_guard lock(mu_);
  return items_;
}

void TrayMenu::changed() {
  if (OnChange) OnChange();
}

void TrayMenu::Click(TrayClick click) {
  std::lock_guard lock(click_mu_);
  if (closed_ || clicks_.size() >= kMaxQueuedClicks) return;
  clicks_.push_back(std::move(click));
  // Wakes everyone, because tasks waiting for a click and the testing call share this condition
  // variable.
  click_cv_.notify_all();
}

std::optional<TrayClick> TrayMenu::WaitClick() {
  std::unique_lock lock(click_mu_);
  if (closed_) return std::nullopt;
  ++waiting_;
  click_cv_.notify_all();  // for ClickWhenWaitingForTesting
  // A click queued before this call satisfies the condition at once, without sleeping.
  click_cv_.wait(lock, [&] { return closed_ || !clicks_.empty(); });
  --waiting_;
  // After a close, what is left was handed to a task that was waiting.
  if (clicks_.empty()) return std::nullopt;
  TrayClick click = std::move(clicks_.front());
  clicks_.pop_front();
  return click;
}

// With three clicks queued and one task waiting, the two newest are dropped and the oldest stays
// for that task; with no task waiting, the queue is emptied.
void TrayMenu::Close() {
  std::lock_guard lock(click_mu_);
  closed_ = true;
  // A click made while a task waited is that task's even if it has not woken
  // yet; the rest go.
  while (clicks_.size() > static_cast<size_t>(waiting_)) clicks_.pop_back();
  click_cv_.notify_all();
}

bool TrayMenu::ClickWhenWaitingForTesting(TrayClick click, std::chrono::milliseconds limit) {
  std::unique_lock lock(click_mu_);
  // A task waits and every earlier click was taken: the click goes straight
  // to that task.
  if (!click_cv_.wait_for(lock, limit,
                          [&] { return closed_ || (waiting_ > 0 && clicks_.empty()); })) {
    return false;
  }
  if (closed_) return false;
  clicks_.push_back(std::move(click));
  click_cv_.notify_all();
  return true;
}

}  // namespace bv
