// The process environment, as UTF-8 text.
#pragma once

#include <string>

namespace fontloop::gather {

// The value of the variable `name`; unset gives "".
std::string EnvironmentVariable(const char* name);

}  // namespace fontloop::gather
