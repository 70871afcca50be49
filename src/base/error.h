// Errors are values: what kind of failure it was, for the code that must
// decide what to do about it, and a message text, for the person who reads
// it. Code decides by the kind, never by the text; the text is what a
// client or the log is shown, and never changes with the kind.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace fontloop {

// As few kinds as the callers need to tell apart. A system error gets its
// kind from its code, in one place per platform (system_error_posix.cpp,
// system_error_windows.cpp).
enum class ErrorKind {
  // Nothing is there: no such file, folder, font, key or connection.
  kNotFound,
  // It is there and may not be had: no permission, another holder (a lock,
  // a sharing mode, a port taken), a link where none is followed, a request
  // not signed with the key.
  kRefused,
  // What was given is not what it must be: not a font, not a regular file, a
  // name or a request or a file of the wrong form.
  kInvalid,
  // The process or the system ran short of something that may come back:
  // descriptors, memory, threads, buffers, room.
  kResources,
  // Reading or writing failed, or the system failed for a reason no other
  // kind names.
  kIo,
};

struct Error {
  ErrorKind kind;
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

// An operation that gives nothing on success.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(ErrorKind kind, std::string message) {
  return std::unexpected<Error>(Error{kind, std::move(message)});
}

}  // namespace fontloop
