// Turns the platform's error codes into our Error. One mapper per platform:
// system_error_posix.cpp (errno) and system_error_windows.cpp (GetLastError,
// and the Winsock codes that Asio reports).
#pragma once

#include <string_view>

#include "base/error.h"

namespace fontloop {

// The kind of a system error code (errno on POSIX, a Win32 or Winsock error
// on Windows). A code that no kind names is kIo.
ErrorKind SystemErrorKind(int code);

// The error of operation `op` on `subject`, from the calling thread's last
// system error: "op subject: reason", e.g. "open /x.ttf: No such file or directory".
Error LastSystemError(std::string_view op, std::string_view subject);

// The same from an explicit code (errno on POSIX, a Win32 error on Windows).
Error SystemError(int code, std::string_view op, std::string_view subject);

}  // namespace fontloop
