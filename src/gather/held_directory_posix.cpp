#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "gather/held_directory.h"
#include "lib/system_error.h"

namespace fontloop::gather {

Result<HeldDirectory> HeldDirectory::Open(const std::string& path, const std::string& shown) {
  if (path.find('\0') != std::string::npos) return std::unexpected(SystemError(ENOENT, "open", shown));
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(LastSystemError("open", shown));
  return HeldDirectory(fd);
}

HeldDirectory::HeldDirectory(HeldDirectory&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

HeldDirectory& HeldDirectory::operator=(HeldDirectory&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

HeldDirectory::~HeldDirectory() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<File> HeldDirectory::OpenFile(const std::string& name, const std::string& shown) const {
  if (name.find('\0') != std::string::npos) return std::unexpected(SystemError(ENOENT, "open", shown));
  const int fd = ::openat(static_cast<int>(handle_), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(LastSystemError("open", shown));
  return File::Adopt(fd, shown);
}

}  // namespace fontloop::gather
