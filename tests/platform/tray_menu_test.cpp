#include "platform/tray_menu.h"

#include <gtest/gtest.h>

#include <thread>

namespace bv {
namespace {

using namespace std::chrono_literals;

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

TEST(TrayMenuTest, ClicksWaitInOrderUntilTakenAndEndWithClose) {
  TrayMenu menu;
  // Made while nobody waits (a command still runs): kept, in order.
  menu.Click(1);
  menu.Click(2);
  EXPECT_EQ(menu.WaitClick(), 1);
  EXPECT_EQ(menu.WaitClick(), 2);

  std::optional<int> got;
  std::thread waiter([&] { got = menu.WaitClick(); });
  ASSERT_TRUE(menu.ClickWhenWaitingForTesting(3));
  waiter.join();
  EXPECT_EQ(got, 3);

  // A storm of clicks is bounded.
  for (int i = 0; i < 100; ++i) menu.Click(i);
  for (size_t i = 0; i < TrayMenu::kMaxQueuedClicks; ++i) EXPECT_EQ(menu.WaitClick(), int(i));

  // Close ends a waiting task, and later clicks are dropped.
  std::optional<int> afterClose = 0;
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
    std::optional<int> got;
    std::thread waiter([&] { got = menu.WaitClick(); });
    bool clicked = menu.ClickWhenWaitingForTesting(round);
    menu.Close();
    waiter.join();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(got, round);
    EXPECT_EQ(menu.WaitClick(), std::nullopt);
  }
}

}  // namespace
}  // namespace bv
