// Dialog requests from tasks carried to a GLib loop on a thread of its own
// and their answers carried back; Close ends the waits. No display needed:
// the test shows the "dialogs" itself.
#include "platform/posix/loop_dialogs.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace bv {
namespace {

using namespace std::chrono_literals;

class LoopDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    loopThread_ = std::thread([this] { g_main_loop_run(loop_); });
    loopId_ = loopThread_.get_id();
  }
  void TearDown() override {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    loopThread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Shows a request: notes it, checks it is on the loop's thread, and
  // answers at once unless told to keep the answer for later.
  LoopDialogs::Present present() {
    return [this](bool question, const std::string& text, std::function<void(bool)> answer) {
      std::lock_guard lock(mu_);
      EXPECT_EQ(std::this_thread::get_id(), loopId_);
      shown_.push_back((question ? "? " : "! ") + text);
      if (holdAnswers_) {
        held_ = std::move(answer);
        heldCv_.notify_all();
      } else {
        answer(text.ends_with("yes?"));
      }
    };
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread loopThread_;
  std::thread::id loopId_;
  std::mutex mu_;
  std::condition_variable heldCv_;
  std::vector<std::string> shown_;
  bool holdAnswers_ = false;
  std::function<void(bool)> held_;
};

TEST_F(LoopDialogsTest, AnswersComeBackFromTheLoop) {
  std::shared_ptr<LoopDialogs> dialogs = LoopDialogs::New(context_, present());
  EXPECT_EQ(dialogs->Ask("yes?"), true);
  EXPECT_EQ(dialogs->Ask("no?"), false);
  EXPECT_TRUE(dialogs->Tell("done"));
  EXPECT_EQ(shown_, (std::vector<std::string>{"? yes?", "? no?", "! done"}));
}

TEST_F(LoopDialogsTest, CloseEndsAWaitingQuestionAndLaterOnes) {
  holdAnswers_ = true;
  std::shared_ptr<LoopDialogs> dialogs = LoopDialogs::New(context_, present());
  auto asked = std::async(std::launch::async, [&] { return dialogs->Ask("yes?"); });
  {
    std::unique_lock lock(mu_);
    ASSERT_TRUE(heldCv_.wait_for(lock, 10s, [&] { return bool(held_); }));
  }
  dialogs->Close();
  ASSERT_EQ(asked.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(asked.get(), std::nullopt);
  // The user answers the dialog left on the screen: nobody waits for it.
  g_main_context_invoke(
      context_,
      [](gpointer held) -> gboolean {
        (*static_cast<std::function<void(bool)>*>(held))(true);
        return G_SOURCE_REMOVE;
      },
      &held_);
  EXPECT_EQ(dialogs->Ask("yes?"), std::nullopt);
  EXPECT_FALSE(dialogs->Tell("done"));
  EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(LoopDialogsTest, TheLoopsOwnThreadGetsNoDialogInsteadOfWaitingForItself) {
  std::shared_ptr<LoopDialogs> dialogs = LoopDialogs::New(context_, present());
  std::promise<std::optional<bool>> onLoop;
  struct Args {
    LoopDialogs* dialogs;
    std::promise<std::optional<bool>>* result;
  } args{dialogs.get(), &onLoop};
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto* a = static_cast<Args*>(data);
        a->result->set_value(a->dialogs->Ask("yes?"));
        return G_SOURCE_REMOVE;
      },
      &args);
  std::future<std::optional<bool>> got = onLoop.get_future();
  ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(got.get(), std::nullopt);
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
}  // namespace bv
