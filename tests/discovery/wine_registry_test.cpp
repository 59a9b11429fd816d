/*
 * Checks how the game's install paths are read out of the text of a Wine system.reg. The texts are
 * built in memory, so these tests touch no disk and run on any system.
 * InstallPathsFromWineRegistry returns Windows paths as UTF-8 with the escapes undone; a value it
 * can't read as a plain path is left out without spoiling the others.
 */
#include "discovery/wine_registry.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

using Paths = std::vector<std::string>;

// The first line is required: the "no header" case below has a good key and value but no such
// line, and gives nothing.
constexpr std::string_view kHead =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";

TEST(WineRegistryTest, BothKeysInTheirOrderWithWineEscapes) {
  // As Wine writes it: keys sorted, so the Wow6432Node key comes last.
  std::string reg = std::string(kHead) + R"REG(#arch=win64

[Software\\Blizzard Entertainment\\World of Warcraft] 1700000000
#time=1da0f1c2b3a4d5e
"InstallPath"="C:\\Games\\World of Warcraft\\_classic_\\"
"ProductVersion"="1.0"

[Software\\Blizzard Entertainment\\World of Warcraft\\Capabilities] 1700000000
"InstallPath"="C:\\not this one"

[Software\\Wow6432Node\\Blizzard Entertainment\\World of Warcraft] 1700000001
"Other"=dword:00000001
"installpath"="C:\\Program Files (x86)\\W\x00f6rld \x263a\xd83d\xde00 of \"War\"cr\141ft\x00e9a\x"

[Software\\Wow6432Node\\Other] 1700000001
"InstallPath"="C:\\nor this one"
)REG";
  // The Wow6432Node path comes first although its key is last in the file. \xd83d\xde00 is a
  // surrogate pair that makes one character, \141 is octal for "a", and \x takes at most four
  // digits, so \x00e9a is "é" and then "a". The last \x has no digits and leaves a plain "x".
  // Value names match in any case, while the Capabilities subkey doesn't count.
  Paths want = {"C:\\Program Files (x86)\\Wörld ☺😀 of \"War\"craftéax",
                "C:\\Games\\World of Warcraft\\_classic_\\"};
  EXPECT_EQ(InstallPathsFromWineRegistry(reg), want);
}

TEST(WineRegistryTest, WhatIsNotAPlainPathGivesNothing) {
  std::string plain = "[Software\\\\Blizzard Entertainment\\\\World of Warcraft] 1\n";
  std::string wow = "[Software\\\\WOW6432NODE\\\\Blizzard Entertainment\\\\World of Warcraft] 1\n";
  // An expandable string is taken only if it holds no %variable%. An unclosed quote loses that
  // value alone, and the next key is still read. The junk bytes need an explicit length, since a
  // null lies among them.
  struct Case {
    std::string name, text;
    Paths want;
  } cases[] = {
      {"no header", plain + "\"InstallPath\"=\"C:\\\\WoW\"\n", {}},
      {"empty file", "", {}},
      {"binary junk",
       std::string("\x7f"
                   "ELF\0\x01\x02",
                   7),
       {}},
      {"crlf lines",
       std::string(kHead) + "\r\n" + plain + "\"InstallPath\"=\"C:\\\\WoW\"\r\n",
       {"C:\\WoW"}},
      {"expandable string",
       std::string(kHead) + wow + "\"InstallPath\"=str(2):\"C:\\\\WoW\"\n" + plain +
           "\"InstallPath\"=str(2):\"%ProgramFiles%\\\\WoW\"\n",
       {"C:\\WoW"}},
      {"other types", std::string(kHead) + plain + "\"InstallPath\"=hex(1):43,00,3a,00\n", {}},
      {"empty value", std::string(kHead) + plain + "\"InstallPath\"=\"\"\n", {}},
      {"value cut off",
       std::string(kHead) + wow + "\"InstallPath\"=\"C:\\\\Wo" + "\n" + plain +
           "\"InstallPath\"=\"C:\\\\WoW\"",
       {"C:\\WoW"}},
      {"key line cut off",
       std::string(kHead) + "[Software\\\\Blizzard Entertainment\\\\World\n" +
           "\"InstallPath\"=\"C:\\\\WoW\"\n",
       {}},
      {"unpaired surrogate",
       std::string(kHead) + plain + "\"InstallPath\"=\"C:\\\\\\xd83d\"\n",
       {}},
      {"ends at a null",
       std::string(kHead) + plain + "\"InstallPath\"=\"C:\\\\WoW\\0junk\"\n",
       {"C:\\WoW"}},
  };
  for (const Case& c : cases) EXPECT_EQ(InstallPathsFromWineRegistry(c.text), c.want) << c.name;
}

}  // namespace
}  // namespace bv
