// A program named like the game, started from a folder of the test's own.
#include "platform/game_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/temp_dir.h"

namespace bv {
namespace {

// Copies an idle program to Wow.exe in a temporary folder, starts it and expects its process id
// among GameProcesses until it is terminated. A failing GameProcesses fails the test and counts as
// not listed.
bool listed(DWORD pid) {
  Result<std::vector<uint32_t>> found = GameProcesses();
  EXPECT_TRUE(found) << found.error().message();
  return found && std::ranges::find(*found, static_cast<uint32_t>(pid)) != found->end();
}

TEST(GameProcessWindowsTest, AProgramNamedLikeTheGameIsFoundUntilItEnds) {
  testing::TempDir dir;
  std::filesystem::path game = dir.path() / "Wow.exe";
  std::filesystem::copy_file(BV_IDLE_CHILD, game);
  ASSERT_FALSE(listed(GetCurrentProcessId()));

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessW may write to the command line, so it gets a buffer of its own; the quotes keep
  // a path with spaces together.
  std::wstring line = L"\"" + game.wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(game.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  EXPECT_TRUE(listed(pi.dwProcessId));
  Result<bool> running = GameRunning();
  ASSERT_TRUE(running);
  EXPECT_TRUE(*running);

  TerminateProcess(pi.hProcess, 1);
  // TerminateProcess returns before the process is gone, so the list is read only after this wait.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  EXPECT_FALSE(listed(pi.dwProcessId));
}

}  // namespace
}  // namespace bv
