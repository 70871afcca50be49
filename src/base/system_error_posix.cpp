#include <cerrno>
#include <cstring>
#include <string>

#include "base/system_error.h"

namespace fontloop {

Error SystemError(int code, std::string_view op, std::string_view subject) {
  char buf[256];
  // GNU strerror_r may return a static string rather than fill buf.
  const char* reason = strerror_r(code, buf, sizeof buf);
  std::string text(op);
  text += ' ';
  text += subject;
  text += ": ";
  text += reason;
  return Error{std::move(text)};
}

Error LastSystemError(std::string_view op, std::string_view subject) {
  return SystemError(errno, op, subject);
}

}  // namespace fontloop
