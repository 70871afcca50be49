// What the process may open: the limit on its descriptors and how many are
// open now (platform: descriptors_posix.cpp / descriptors_windows.cpp). The
// server plans its connections from these, so that the work of signed
// requests always finds descriptors free.
#pragma once

#include <cstddef>
#include <optional>

namespace fontloop {

// The most descriptors the process may hold at once (the soft limit), or
// none where the system sets no such limit (Windows: handles run to the
// millions).
std::optional<std::size_t> DescriptorLimit();

// The descriptors open now (0 where they are not counted).
std::size_t DescriptorsOpen();

}  // namespace fontloop
