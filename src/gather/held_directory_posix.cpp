/*
 * Opens a directory by path once, then looks entry names up against that descriptor with openat,
 * so later changes to the path do not matter. Both steps return failures as values built with
 * `shown`.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/system_error.h"
#include "gather/held_directory.h"

namespace fontloop::gather {

Result<HeldDirectory> HeldDirectory::Open(const std::string& path, const std::string& shown) {
  // c_str() ends at an embedded NUL, so the system would open a shorter, different path.
  if (path.find('\0') != std::string::npos) return std::unexpected(SystemError(ENOENT, "open", shown));
  NativeHandle fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::unexpected(LastSystemError("open", shown));
  return HeldDirectory(std::move(fd));
}

Result<HeldDirectory::Opened> HeldDirectory::OpenFile(const std::string& name, const std::string& shown) const {
  if (name.find('\0') != std::string::npos) return std::unexpected(SystemError(ENOENT, "open", shown));
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int directory = static_cast<int>(native_handle());
  // The entry itself first; only a link (ELOOP) is opened again, followed.
  bool through_link = false;
  NativeHandle fd(::openat(directory, name.c_str(), kFlags | O_NOFOLLOW));
  // The entry may change between the two opens; the flag stays true even if the second finds a
  // plain file.
  if (!fd && errno == ELOOP) {
    through_link = true;
    fd = NativeHandle(::openat(directory, name.c_str(), kFlags));
  }
  if (!fd) return std::unexpected(LastSystemError("open", shown));
  auto file = File::Adopt(std::move(fd), shown);
  if (!file) return std::unexpected(file.error());
  return Opened{*std::move(file), through_link};
}

}  // namespace fontloop::gather
