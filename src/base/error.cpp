/*
 * Builds wrapped errors and searches their cause chains; bodies are shared, so wrapping copies a
 * pointer and not the chain.
 */
#include "base/error.h"

namespace bv {

const std::string& Error::message() const {
  // Static, so the returned reference stays valid when there is no body.
  static const std::string empty;
  return data_ ? data_->message() : empty;
}

Error Wrap(const Error& cause, const std::string& prefix) {
  if (!cause) return Error();
  return Error(std::make_shared<const ErrorData>(prefix + ": " + cause.message(), cause.data()));
}

Error WrapText(const Error& sentinel, const Error& cause) {
  return Error(std::make_shared<const ErrorData>(sentinel.message() + ": " + cause.message(),
                                                 sentinel.data()));
}

bool Is(const Error& err, const Error& target) {
  // An empty target matches only success.
  if (!target) return !err;
  for (const ErrorData* d = err.data().get(); d != nullptr; d = d->cause().get()) {
    if (d == target.data().get()) return true;
  }
  return false;
}

}  // namespace bv
