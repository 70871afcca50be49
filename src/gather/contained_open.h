// Opening a font file so that whether it lies inside a font directory is
// decided on what was opened, not on a path that may change meanwhile.
#pragma once

#include <string>
#include <vector>

#include "lib/error.h"
#include "lib/file.h"

namespace fontloop::gather {

// Opens `path` for reading when the directory that holds it, as actually
// opened, lies at or below one of `directories` (links resolved on both
// sides); "open <path>: not inside a font directory" otherwise. The last
// element may be a link, to anywhere: links inside a font directory are
// served as the walk lists them. A folder on the way that is swapped for a
// link to elsewhere is caught, whenever the swap happens.
Result<File> OpenContained(const std::string& path, const std::vector<std::string>& directories);

}  // namespace fontloop::gather
