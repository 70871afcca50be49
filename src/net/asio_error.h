// Errors that Asio reports, as our Error: the kind from the platform's
// mapper of system codes (base/system_error.h), the text as Asio gives it.
#pragma once

#include <boost/system/error_code.hpp>

#include <string>

#include "base/error.h"

namespace fontloop::net {

// The kind of `ec`: a system code by the platform's mapper; any other
// category (Asio's own, the resolver's) is kIo.
ErrorKind AsioErrorKind(const boost::system::error_code& ec);

// "what: reason", of `ec`'s kind.
std::unexpected<Error> FailWith(const boost::system::error_code& ec, std::string what);

}  // namespace fontloop::net
