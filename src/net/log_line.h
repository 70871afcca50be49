// The server's own failure lines on standard error.
#pragma once

#include <initializer_list>
#include <string_view>

namespace fontloop::net {

// Writes "fontloop: " and the parts as one line. Control bytes in the parts
// (which may come from a client) are shown as "?", and a very long line is
// cut short. Allocates nothing, so it is safe where memory ran out.
void LogLine(std::initializer_list<std::string_view> parts) noexcept;

}  // namespace fontloop::net
