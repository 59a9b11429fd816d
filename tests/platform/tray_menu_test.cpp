#include "platform/tray_menu.h"

#include <gtest/gtest.h>

#include <thread>

namespace bv {
namespace {

using namespace std::chrono_literals;

TrayItem leaf(std::string title, std::string key, bool enabled = true) {
  TrayItem it;
  it.title = std::move(title);
  it.key = std::move(key);
  it.enabled = enabled;
  return it;
}

TrayClick plain(int id) { return TrayClick{id, ""}; }

TrayItem branch(std::string title, std::vector<TrayItem> children) {
  TrayItem it;
  it.title = std::move(title);
  it.children = std::move(children);
  return it;
}

TEST(TrayMenuTest, HiddenItemsKeepTheirPlaceAndChangesAreReported) {
  TrayMenu menu;
  int changes = 0;
  menu.OnChange = [&] { ++changes; };
  TrayItem plain;
  plain.title = "a";
  int a = menu.Add(plain);
  menu.AddSeparator();
  TrayItem checked;
  checked.kind = TrayItem::Kind::kCheck;
  checked.title = "c";
  checked.checked = true;
  int c = menu.Add(checked);
  menu.SetVisible(a, false);
  menu.SetVisible(a, true);
  menu.SetChecked(c, false);
  menu.SetTitle(99, "no such item");
  std::vector<TrayItem> items = menu.Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].title, "a");
  EXPECT_TRUE(items[0].visible);
  EXPECT_FALSE(menu.Checked(c));
  EXPECT_EQ(changes, 6);
}

// Two levels under a top item: accounts, then their entries. Children are
// found by key at any depth, as they are now: a key from an older list is
// gone, and a key that moved still names the same entry.
TEST(TrayMenuTest, ChildrenAreReplacedWholeAndFoundByKey) {
  TrayMenu menu;
  int changes = 0;
  menu.OnChange = [&] { ++changes; };
  int top = menu.Add(leaf("Restore a backup", ""));
  int other = menu.Add(leaf("Quit", ""));
  menu.SetChildren(top, {branch("alice (retail)", {leaf("12-14 10:00 (3 KB)", "alice/1"),
                                                   leaf("12-15 10:00 (4 KB)", "alice/2")}),
                         branch("bob (classic)", {leaf("No backups yet", "", false)})});
  EXPECT_EQ(changes, 3);
  std::vector<TrayItem> items = menu.Items();
  ASSERT_EQ(items[0].children.size(), 2u);
  EXPECT_EQ(items[0].children[0].children[1].title, "12-15 10:00 (4 KB)");
  EXPECT_FALSE(items[0].children[1].children[0].enabled);
  EXPECT_TRUE(items[1].children.empty());

  std::optional<TrayItem> found = menu.Child(top, "alice/2");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title, "12-15 10:00 (4 KB)");
  EXPECT_FALSE(menu.Child(other, "alice/2"));  // only under its own top item
  EXPECT_FALSE(menu.Child(top, ""));           // headers without a key are not found
  EXPECT_FALSE(menu.Child(99, "alice/2"));

  // A newer backup comes first; then the account is gone entirely.
  menu.SetChildren(top, {branch("alice (retail)", {leaf("12-16 10:00 (5 KB)", "alice/3"),
                                                   leaf("12-15 10:00 (4 KB)", "alice/2")})});
  EXPECT_EQ(menu.Child(top, "alice/2")->title, "12-15 10:00 (4 KB)");
  EXPECT_FALSE(menu.Child(top, "alice/1"));
  menu.SetChildren(top, {});
  EXPECT_FALSE(menu.Child(top, "alice/2"));
  EXPECT_TRUE(menu.Items()[0].children.empty());
}

// A click on a child carries its key through the queue; the command then
// looks the key up and finds it gone when the list changed meanwhile.
TEST(TrayMenuTest, AChildsClickCarriesItsKeyAndAStaleKeyIsFoundGone) {
  TrayMenu menu;
  int top = menu.Add(leaf("Restore a backup", ""));
  menu.SetChildren(top, {branch("alice (retail)", {leaf("a", "alice/1")})});
  menu.Click(TrayClick{top, "alice/1"});
  menu.Click(top);
  menu.SetChildren(top, {branch("alice (retail)", {leaf("b", "alice/2")})});

  std::optional<TrayClick> first = menu.WaitClick();
  EXPECT_EQ(first, (TrayClick{top, "alice/1"}));
  EXPECT_FALSE(menu.Child(first->id, first->key));
  EXPECT_EQ(menu.WaitClick(), plain(top));  // a plain click: empty key
}

TEST(TrayMenuTest, ClicksWaitInOrderUntilTakenAndEndWithClose) {
  TrayMenu menu;
  // Made while nobody waits (a command still runs): kept, in order.
  menu.Click(1);
  menu.Click(2);
  EXPECT_EQ(menu.WaitClick(), plain(1));
  EXPECT_EQ(menu.WaitClick(), plain(2));

  std::optional<TrayClick> got;
  std::thread waiter([&] { got = menu.WaitClick(); });
  ASSERT_TRUE(menu.ClickWhenWaitingForTesting(3));
  waiter.join();
  EXPECT_EQ(got, plain(3));

  // A storm of clicks is bounded.
  for (int i = 0; i < 100; ++i) menu.Click(i);
  for (size_t i = 0; i < TrayMenu::kMaxQueuedClicks; ++i)
    EXPECT_EQ(menu.WaitClick(), plain(int(i)));

  // Close ends a waiting task, and later clicks are dropped.
  std::optional<TrayClick> afterClose = plain(0);
  std::thread ended([&] { afterClose = menu.WaitClick(); });
  menu.Close();
  ended.join();
  EXPECT_EQ(afterClose, std::nullopt);
  menu.Click(6);
  EXPECT_EQ(menu.WaitClick(), std::nullopt);
  EXPECT_FALSE(menu.ClickWhenWaitingForTesting(7, 10ms));

  // Clicks that nobody waited for go with the close.
  TrayMenu other;
  other.Click(1);
  other.Close();
  EXPECT_EQ(other.WaitClick(), std::nullopt);
}

// A click handed to a waiting task is delivered even when the menu closes
// before that task wakes. Some rounds, as the task may or may not have woken.
TEST(TrayMenuTest, AClickMadeWhileATaskWaitsSurvivesTheClose) {
  for (int round = 0; round < 20; ++round) {
    TrayMenu menu;
    std::optional<TrayClick> got;
    std::thread waiter([&] { got = menu.WaitClick(); });
    bool clicked = menu.ClickWhenWaitingForTesting(TrayClick{round, "k"});
    menu.Close();
    waiter.join();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(got, (TrayClick{round, "k"}));
    EXPECT_EQ(menu.WaitClick(), std::nullopt);
  }
}

}  // namespace
}  // namespace bv
