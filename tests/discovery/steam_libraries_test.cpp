/*
 * Feeds literal VDF texts to SteamLibraryFolders and compares the returned folders, order
 * included. Both layouts are covered: a numbered block holding a "path", and a bare path as the
 * number's value. A text that breaks off or has unbalanced braces must give an empty list, even
 * when a complete folder was read before the error.
 */
#include "discovery/steam_libraries.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

using Paths = std::vector<std::string>;

TEST(SteamLibrariesTest, ListedFoldersInOrder) {
  struct Case {
    std::string name, vdf;
    Paths want;
  } cases[] = {
      {"current layout",
       R"VDF("libraryfolders"
{
	"0"
	{
		"path"		"/home/u/.local/share/Steam"
		"label"		""
		"apps"
		{
			"228980"		"123"
			"path"		"/not/a/library"
		}
	}
	// a comment
	"1"
	{
		"label"		"games"
		"PATH"		"/mnt/My \"Games\"\\Steam"
	}
}
)VDF",
       {"/home/u/.local/share/Steam", "/mnt/My \"Games\"\\Steam"}},
      {"older layout",
       R"VDF("LibraryFolders" { "TimeNextStatsReport" "1700000000"
        "ContentStatsID" "-123" "1" "/mnt/one" "2" "/mnt/two" [$LINUX] })VDF",
       {"/mnt/one", "/mnt/two"}},
      {"other top key", R"VDF("config" { "1" "/mnt/one" "0" { "path" "/mnt/two" } })VDF", {}},
      {"missing brace", R"VDF("libraryfolders" { "0" { "path" "/mnt/one" } )VDF", {}},
      {"stray brace", R"VDF("libraryfolders" { "1" "/mnt/one" } })VDF", {}},
      {"unterminated text", R"VDF("libraryfolders" { "1" "/mnt/one })VDF", {}},
      {"key without value", R"VDF("libraryfolders" { "1" })VDF", {}},
      {"too deep", "\"libraryfolders\" {" + std::string(100, '{'), {}},
      {"empty", "", {}},
  };
  // Three rules hide in the first rows: a "path" nested deeper, under "apps", is no library;
  // "PATH" matches whatever its case; and string values under keys that aren't numbers, such as
  // "ContentStatsID", are passed over.
  for (const Case& c : cases) EXPECT_EQ(SteamLibraryFolders(c.vdf), c.want) << c.name;
}

}  // namespace
}  // namespace bv
