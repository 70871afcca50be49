// Errors are values: a message text and nothing else.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace fontloop {

struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

// An operation that gives nothing on success.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace fontloop
