#include <fcntl.h>
#include <unistd.h>

#include "gather/held_directory.h"
#include "lib/system_error.h"

namespace fontloop::gather {

Result<HeldDirectory> HeldDirectory::Open(const std::string& path, const std::string& shown) {
  if (path.find('\0') != std::string::npos) return std::unexpected(SystemError(ENOENT, "open", shown));
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(LastSystemError("open", shown));
  return HeldDirectory(fd);
}

Result<File> HeldDirectory::OpenFile(const std::string& name, const std::string& shown) const {
  if (name.find('\0') != std::string::npos) return std::unexpected(SystemError(ENOENT, "open", shown));
  const int fd = ::openat(static_cast<int>(native_handle()), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(LastSystemError("open", shown));
  return File::Adopt(fd, shown);
}

}  // namespace fontloop::gather
