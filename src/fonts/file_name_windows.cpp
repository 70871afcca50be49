/*
 * Cuts after the last separator of either kind, so mixed paths work.
 */
#include "fonts/file_name.h"

namespace fontloop {

std::string_view FileNameOf(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace fontloop
