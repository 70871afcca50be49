#include "net/asio_error.h"

#include "base/system_error.h"

namespace fontloop::net {

ErrorKind AsioErrorKind(const boost::system::error_code& ec) {
  // Asio gives errno on POSIX and the Win32 or Winsock code on Windows, both
  // under the system category.
  if (ec.category() == boost::system::system_category()) return SystemErrorKind(ec.value());
  return ErrorKind::kIo;
}

std::unexpected<Error> FailWith(const boost::system::error_code& ec, std::string what) {
  what += ": ";
  what += ec.message();
  return Fail(AsioErrorKind(ec), std::move(what));
}

}  // namespace fontloop::net
