// The game as Wine shows it on Linux: a process whose command line starts
// with the Windows path of the game.
#include "platform/game_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "support/eventually.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

bool listed(pid_t pid) {
  Result<std::vector<uint32_t>> found = GameProcesses();
  EXPECT_TRUE(found) << found.error().message();
  return found && std::ranges::find(*found, static_cast<uint32_t>(pid)) != found->end();
}

TEST(GameProcessPosixTest, AGameStartedUnderWineIsFoundUntilItEnds) {
  ASSERT_FALSE(listed(getpid()));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char argv0[] = "C:\\Games\\World of Warcraft\\_retail_\\Wow.exe";
    char seconds[] = "30";
    char* argv[] = {argv0, seconds, nullptr};
    execv("/bin/sleep", argv);
    _exit(127);
  }
  // Found once the child runs sleep (before that it is a copy of the test).
  EXPECT_TRUE(testing::Eventually([&] { return listed(pid); }, 5s, 10ms));
  Result<bool> running = GameRunning();
  ASSERT_TRUE(running);
  EXPECT_TRUE(*running);

  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));  // it ran sleep to the end of the test
  EXPECT_FALSE(listed(pid));
}

}  // namespace
}  // namespace bv
