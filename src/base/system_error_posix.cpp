#include <cerrno>
#include <cstring>
#include <string>

#include "base/system_error.h"

namespace fontloop {

ErrorKind SystemErrorKind(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:  // a folder on the way is not one: the path leads nowhere
    case ENODEV:
      return ErrorKind::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case ELOOP:  // a link where none is followed
    case EBUSY:
    case ETXTBSY:
    case EADDRINUSE:
      return ErrorKind::kRefused;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
    case EAGAIN:  // threads and processes; a lock taken without waiting says so itself
    case ENOSPC:
    case EDQUOT:
      return ErrorKind::kResources;
    case EISDIR:
    case ENXIO:  // a socket, or a device that is not there to read
    case ENAMETOOLONG:
    case EINVAL:
    case EFBIG:
    case EOVERFLOW:
    case EADDRNOTAVAIL:
      return ErrorKind::kInvalid;
    default:
      return ErrorKind::kIo;
  }
}

Error SystemError(int code, std::string_view op, std::string_view subject) {
  char buf[256];
  // GNU strerror_r may return a static string rather than fill buf.
  const char* reason = strerror_r(code, buf, sizeof buf);
  std::string text(op);
  text += ' ';
  text += subject;
  text += ": ";
  text += reason;
  return Error{SystemErrorKind(code), std::move(text)};
}

Error LastSystemError(std::string_view op, std::string_view subject) {
  return SystemError(errno, op, subject);
}

}  // namespace fontloop
