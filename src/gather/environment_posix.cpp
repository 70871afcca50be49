/*
 * Copies an environment variable's value into a string, an unset one becoming empty text.
 */
#include <cstdlib>

#include "gather/environment.h"

namespace fontloop::gather {

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace fontloop::gather
