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

TEST(TrayMenuTest, ClicksReachOnlyAWaitingTask) {
  TrayMenu menu;
  menu.Click(1);  // nobody waits: dropped
  std::optional<int> got;
  std::thread waiter([&] { got = menu.WaitClick(); });
  ASSERT_TRUE(menu.ClickWhenWaitingForTesting(2));
  waiter.join();
  EXPECT_EQ(got, 2);

  std::thread closed([&] { got = menu.WaitClick(); });
  ASSERT_TRUE(menu.ClickWhenWaitingForTesting(3));  // delivered before the close
  closed.join();
  EXPECT_EQ(got, 3);
  menu.Close();
  EXPECT_EQ(menu.WaitClick(), std::nullopt);
  EXPECT_FALSE(menu.ClickWhenWaitingForTesting(4, 10ms));
}

}  // namespace
}  // namespace bv
