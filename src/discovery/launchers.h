// The game launchers whose Wine prefixes discovery looks in, one entry each.
// Each entry's find adds to the search the prefixes that the launcher keeps
// in its default places and those its own files name (read again only when
// they change: file_memo.h). A place that is missing, a file that is too
// large, unreadable or not what the launcher writes, adds nothing.
//
// Adding a launcher: a source in launchers/ (or, for one that keeps its
// prefixes in a single folder, a line in the table) and an entry in
// LauncherSources().
#pragma once

#include <span>
#include <string_view>

#include "discovery/prefix_search.h"

namespace bv {

struct LauncherSource {
  std::string_view name;  // as players know it
  void (*find)(PrefixSearch& search);
};

// In the order looked at (which decides which prefixes are taken when there
// are more than kMaxWinePrefixes).
std::span<const LauncherSource> LauncherSources();

// The sources of launchers/, each documented there.
void FindWinePrefixesOfWine(PrefixSearch& search);
void FindLutrisPrefixes(PrefixSearch& search);
void FindSteamPrefixes(PrefixSearch& search);
void FindBottlesPrefixes(PrefixSearch& search);
void FindHeroicPrefixes(PrefixSearch& search);
void FindFaugusPrefixes(PrefixSearch& search);

}  // namespace bv
