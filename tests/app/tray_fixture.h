// A tray over a configuration in a temporary folder, with its command loop
// on a thread of its own: the log's lines and the addresses the tray opens
// are recorded, the language is English again at the end. Tests script the
// agent and the other hooks of `t_` themselves.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/tray.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "text/tr.h"

namespace bv::testing {

class TrayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<Config>> loaded = LoadConfig(dir_.path());
    ASSERT_TRUE(loaded);
    cfg_ = std::move(*loaded);
    t_.cfg = cfg_.get();
    t_.log = std::make_shared<Logger>(
        [this](std::string_view line) {
          std::lock_guard lock(mu_);
          logged_.emplace_back(line);
        },
        [] { return std::string("T"); });
    t_.menu = &menu_;
    t_.shellOpen = [this](const std::string& target) {
      std::lock_guard lock(mu_);
      opened_.push_back(target);
      return true;
    };
  }

  void TearDown() override {
    SetCurrentLanguage(Lang::kEn);
    if (loop_.joinable()) {
      menu_.Close();
      loop_.join();
    }
  }

  void startLoop() {
    buildMenu(t_);
    loop_ = std::thread([this] { commandLoop(t_); });
  }

  // Clicks once the loop waits, so that the click is not dropped.
  void click(int id) { ASSERT_TRUE(menu_.ClickWhenWaitingForTesting(id)); }
  void click(int id, const std::string& key) {
    ASSERT_TRUE(menu_.ClickWhenWaitingForTesting(TrayClick{id, key}));
  }
  // Waits until the loop is back at its wait, i.e. the command is done.
  void settle() {
    EXPECT_TRUE(Eventually([&] { return menuWaiting(); }, std::chrono::seconds(10)))
        << "the command loop did not come back";
  }
  bool menuWaiting() {
    // A click to an item that does nothing is delivered only while waiting.
    return menu_.ClickWhenWaitingForTesting(t_.status, std::chrono::milliseconds(1));
  }

  std::vector<std::string> logged() {
    std::lock_guard lock(mu_);
    return logged_;
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mu_);
    return opened_;
  }
  TrayItem itemOf(int id) { return menu_.Items()[static_cast<size_t>(id)]; }

  TempDir dir_;
  std::unique_ptr<Config> cfg_;
  TrayMenu menu_;
  Tray t_;
  std::thread loop_;
  std::mutex mu_;  // guards what the tray's threads record; tests may use it too
  std::vector<std::string> logged_, opened_;
};

}  // namespace bv::testing
