// Sentinel errors of the service client, recognised by identity with Is().
#pragma once

#include <string>

#include "base/build_info.h"
#include "base/error.h"

namespace bv {

// The service refused the device token that was sent.
inline const Error errNotConnected = Error::New("this PC is no longer connected to your account");
// The service has no room left for this user's screenshots.
inline const Error errGalleryFull =
    Error::New(std::string("the gallery on ") + kServiceHost + " is full");
// The picture can never be used: the service refused it, or it cannot be decoded.
inline const Error errUnreadablePicture = Error::New("not a readable picture");

}  // namespace bv
