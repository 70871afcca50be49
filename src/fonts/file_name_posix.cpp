/*
 * Cuts after the last slash, so "/fonts/" gives an empty name.
 */
#include "fonts/file_name.h"

namespace fontloop {

std::string_view FileNameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace fontloop
