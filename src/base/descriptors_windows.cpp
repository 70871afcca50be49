/*
 * Gives fixed answers without asking the system: no limit, none counted.
 */
#include "base/descriptors.h"

namespace fontloop {

std::optional<std::size_t> DescriptorLimit() { return std::nullopt; }

std::size_t DescriptorsOpen() { return 0; }

}  // namespace fontloop
