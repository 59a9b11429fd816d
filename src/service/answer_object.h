// Service answers are JSON objects; anything else is the wrong shape.
#pragma once

#include <string>

#include "base/error.h"
#include "base/json_reader.h"

namespace bv {

inline Error CheckAnswerObject(const Json& json) {
  if (json.is_object()) return Error();
  return Error::New(std::string("json: cannot unmarshal ") + json.type_name() +
                    " into an answer object");
}

}  // namespace bv
