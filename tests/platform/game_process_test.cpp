/*
 * Checks two string helpers of the game process code without starting any process. One accepts the
 * game's executable names in any letter case and refuses near misses; the other cuts a program
 * path down to its last part. The name check wants that last part alone: a full path is refused.
 */
#include "platform/game_process.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(GameProcessTest, GameExecutableNames) {
  for (const char* name :
       {"Wow.exe", "WowT.exe", "WowB.exe", "WowClassic.exe", "WowClassicT.exe", "WowClassicB.exe",
        "Wow-64.exe", "WOW.EXE", "wowclassict.exe", "WowT-64.exe"}) {
    EXPECT_TRUE(IsGameExecutableName(name)) << name;
  }
  // A match by prefix, suffix or substring would let some of these through: "Wow.exe.bak" starts
  // with an accepted name and "MyWow.exe" ends with one.
  for (const char* name : {"", "Wow", "Wow.exe.bak", "WowUp.exe", "WowUp-CF.exe", "WowTB.exe",
                           "WowClassic.ex", "Wow-32.exe", "Wow64.exe", "MyWow.exe", "Wow .exe",
                           "WowClassicClassic.exe", "Battle.exe", "C:\\Games\\Wow.exe"}) {
    EXPECT_FALSE(IsGameExecutableName(name)) << name;
  }
}

TEST(GameProcessTest, ProgramBaseNameSplitsOnBothSlashes) {
  EXPECT_EQ(ProgramBaseName("C:\\Games\\World of Warcraft\\_retail_\\Wow.exe"), "Wow.exe");
  EXPECT_EQ(ProgramBaseName("/home/me/Games/drive_c/x/WowClassic.exe"), "WowClassic.exe");
  EXPECT_EQ(ProgramBaseName("Z:\\home/me\\Wow.exe"), "Wow.exe");
  EXPECT_EQ(ProgramBaseName("Wow.exe"), "Wow.exe");
  EXPECT_EQ(ProgramBaseName("C:\\dir\\"), "");
}

}  // namespace
}  // namespace bv
