// Plain Wine: ~/.wine, and each prefix directly under ~/Games (where Lutris
// and others make theirs by default).
#include "discovery/launchers.h"

namespace bv {

void FindWinePrefixesOfWine(PrefixSearch& s) {
  if (s.InHomeExists({".wine"})) s.Add(s.InHome({".wine"}));
  s.AddEachInHome({"Games"});
}

}  // namespace bv
