// Where the dialogs go: the registered host, or the log when there is none
// or it can no longer show them.
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/posix/dialog_host.h"

namespace bv {
namespace {

// One value steers both calls: an empty answer means the host can no longer show dialogs, so Ask
// returns nothing and Tell returns false. The text is recorded in either case.
class FakeHost : public DialogHost {
 public:
  std::optional<bool> Ask(const std::string& question) override {
    shown.push_back(question);
    return answer;
  }
  bool Tell(const std::string& message) override {
    shown.push_back(message);
    return answer.has_value();
  }
  std::optional<bool> answer;
  std::vector<std::string> shown;
};

class DialogsTest : public ::testing::Test {
 protected:
  // The registered host outlives a test, so it is cleared here to keep the next test from reaching
  // this one's host.
  void TearDown() override { SetDialogHost(nullptr); }
  std::vector<std::string> logged_;
  // The fixed "T" stands where the time would be, so whole log lines can be compared.
  Logger log_{[this](std::string_view line) { logged_.emplace_back(line); },
              [] { return std::string("T"); }};
};

TEST_F(DialogsTest, WithoutAHostTheQuestionAnswersNoAndTheMessageIsLogged) {
  EXPECT_FALSE(AskUser("Restore it?", log_));
  TellUser("The game is running.", log_);
  EXPECT_EQ(logged_,
            (std::vector<std::string>{"T no dialog can be shown; answered no: Restore it?\n",
                                      "T The game is running.\n"}));
}

TEST_F(DialogsTest, TheHostAnswersUntilItCannotShowDialogs) {
  auto host = std::make_shared<FakeHost>();
  SetDialogHost(host);
  host->answer = true;
  EXPECT_TRUE(AskUser("Restore it?", log_));
  host->answer = false;
  EXPECT_FALSE(AskUser("Restore that?", log_));
  TellUser("Restored.", log_);
  // AskUser returns false both for a "no" from the host and when no dialog can be shown. The empty
  // log shows that the false above was the host's answer.
  EXPECT_TRUE(logged_.empty());
  EXPECT_EQ(host->shown, (std::vector<std::string>{"Restore it?", "Restore that?", "Restored."}));

  // The loop ended: the host shows nothing any more.
  host->answer.reset();
  EXPECT_FALSE(AskUser("Restore again?", log_));
  TellUser("Gone.", log_);
  EXPECT_EQ(logged_, (std::vector<std::string>{
                         "T no dialog can be shown; answered no: Restore again?\n", "T Gone.\n"}));
}

}  // namespace
}  // namespace bv
