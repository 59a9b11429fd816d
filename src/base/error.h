// Error values: a message, optionally one wrapped cause.
//
// An empty Error means success, so functions that give nothing else return
// Error and callers write `if (Error err = f()) ...`. Functions that give a
// value return Result<T> (std::expected<T, Error>).
//
// Sentinels are fixed values recognised by identity through the cause chain
// (`Is(err, errNotConnected)`); typed errors derive from ErrorData and are
// found with `As<T>(err)`. Two wrapping forms exist:
//   Wrap(cause, "parse x")   -> "parse x: <cause>", cause stays reachable;
//   WrapText(sentinel, cause) -> "<sentinel>: <cause>", only the sentinel
//                                stays reachable, the cause is joined as text.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace bv {

class Error;

// The shared, immutable body of an error. Typed errors derive from it.
class ErrorData {
 public:
  explicit ErrorData(std::string message) : message_(std::move(message)) {}
  ErrorData(std::string message, std::shared_ptr<const ErrorData> cause)
      : message_(std::move(message)), cause_(std::move(cause)) {}
  virtual ~ErrorData() = default;

  const std::string& message() const { return message_; }
  const std::shared_ptr<const ErrorData>& cause() const { return cause_; }

 private:
  std::string message_;
  std::shared_ptr<const ErrorData> cause_;
};

class [[nodiscard]] Error {
 public:
  Error() = default;  // no error
  explicit Error(std::shared_ptr<const ErrorData> data) : data_(std::move(data)) {}

  static Error New(std::string message) {
    return Error(std::make_shared<const ErrorData>(std::move(message)));
  }
  template <class T, class... Args>
  static Error Make(Args&&... args) {
    return Error(std::make_shared<const T>(std::forward<Args>(args)...));
  }

  explicit operator bool() const { return data_ != nullptr; }
  bool ok() const { return data_ == nullptr; }
  // The message, or empty text for no error.
  const std::string& message() const;
  const std::shared_ptr<const ErrorData>& data() const { return data_; }

 private:
  std::shared_ptr<const ErrorData> data_;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error::New(std::move(message)));
}

// "prefix: cause", keeping the cause reachable. An empty cause stays empty.
Error Wrap(const Error& cause, const std::string& prefix);
// "sentinel: cause" with only the sentinel reachable.
Error WrapText(const Error& sentinel, const Error& cause);

// Whether target is err itself or anywhere in its cause chain (by identity).
bool Is(const Error& err, const Error& target);

// The first error of type T in the chain, or nullptr.
template <class T>
const T* As(const Error& err) {
  for (const ErrorData* d = err.data().get(); d != nullptr; d = d->cause().get()) {
    if (auto* t = dynamic_cast<const T*>(d)) return t;
  }
  return nullptr;
}

}  // namespace bv
