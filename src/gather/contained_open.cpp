#include "gather/contained_open.h"

#include <algorithm>

#include "gather/held_directory.h"
#include "gather/path.h"

namespace fontloop::gather {

Result<File> OpenContained(const std::string& path, const std::vector<std::string>& directories) {
  const auto holder = path::SplitHolder(path);
  if (!holder) return Fail("open " + path + ": not a file name");
  auto directory = HeldDirectory::Open(holder->directory, path);
  if (!directory) return std::unexpected(directory.error());

  // Where the held directory really is decides; the file is then opened
  // through it, so no later change of the path can lead the open elsewhere.
  const auto where = path::ResolvedHandle(directory->native_handle());
  const bool inside = where && std::ranges::any_of(directories, [&](const std::string& font_directory) {
                        const auto resolved = path::Resolved(font_directory);
                        return resolved && path::IsAtOrBelow(*where, *resolved);
                      });
  if (!inside) return Fail("open " + path + ": not inside a font directory");
  return directory->OpenFile(holder->name, path);
}

}  // namespace fontloop::gather
