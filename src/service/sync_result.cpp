/*
 * Reads the upload's counts one by one, stopping at the first failure.
 */
#include "service/sync_result.h"

#include "service/answer_object.h"

namespace bv {

Error Decode(const Json& json, SyncResult& out) {
  // ReadMember lets a non-object pass, so without this "[]" would decode as zero counts.
  if (Error err = CheckAnswerObject(json)) return err;
  if (Error err = ReadMember(json, "characters", out.Characters)) return err;
  if (Error err = ReadMember(json, "gold_points", out.GoldPoints)) return err;
  if (Error err = ReadMember(json, "item_names", out.ItemNames)) return err;
  if (Error err = ReadMember(json, "community", out.Community)) return err;
  return ReadMember(json, "dashboard", out.Dashboard);
}

}  // namespace bv
