/*
 * Fills a Pairing from the answer, stopping at the first member that fails to read.
 */
#include "service/pairing.h"

#include "service/answer_object.h"

namespace bv {

Error Decode(const Json& json, Pairing& out) {
  if (Error err = CheckAnswerObject(json)) return err;
  if (Error err = ReadMember(json, "device_code", out.DeviceCode)) return err;
  if (Error err = ReadMember(json, "user_code", out.UserCode)) return err;
  if (Error err = ReadMember(json, "verification_uri_complete", out.VerificationURI)) return err;
  if (Error err = ReadMember(json, "expires_in", out.ExpiresIn)) return err;
  // A missing interval leaves the 0 that StartPairing turns into 5.
  return ReadMember(json, "interval", out.Interval);
}

}  // namespace bv
