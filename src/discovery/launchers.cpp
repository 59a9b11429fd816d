#include "discovery/launchers.h"

namespace bv {

std::span<const LauncherSource> LauncherSources() {
  static constexpr LauncherSource kSources[] = {
      {"Wine", FindWinePrefixesOfWine},
      {"Lutris", FindLutrisPrefixes},
      {"Steam", FindSteamPrefixes},
      {"Bottles", FindBottlesPrefixes},
      {"Heroic", FindHeroicPrefixes},
      {"Faugus", FindFaugusPrefixes},
      // umu-run (Proton outside Steam) names its prefixes by game id; its
      // $WINEPREFIX is taken before any launcher.
      {"umu",
       [](PrefixSearch& s) {
         s.AddEachInHome({"Games", "umu"});
       }},
      // PortProton's launcher installer makes BATTLE_NET here.
      {"PortProton",
       [](PrefixSearch& s) {
         if (!s.InHomeExists({".local", "share", "PortWINE"})) return;
         s.AddEach(s.InHome({".local", "share", "PortWINE", "PortProton", "data", "prefixes"}));
       }},
      {"CrossOver", [](PrefixSearch& s) { s.AddEachInHome({".cxoffice"}); }},
  };
  return kSources;
}

}  // namespace bv
