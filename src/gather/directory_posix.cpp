/*
 * Reads entry kinds and directory listings through POSIX calls that do not follow a link in a
 * path's last element; only the existence check follows one. A listing opens its directory once
 * and takes identity, names and kinds through that one descriptor, so renaming the path midway
 * cannot mix two directories. Failures come back as errors carrying the call's name and the path.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/native_handle.h"
#include "base/owned.h"
#include "base/system_error.h"
#include "gather/directory.h"
#include "gather/path.h"

namespace fontloop::gather {
namespace {

struct DirTraits {
  using Handle = DIR*;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle dir) noexcept { closedir(dir); }
};
using ScopedDir = Owned<DirTraits>;

// c_str() ends at the first NUL, so "a.ttf\0x" would otherwise reach the system as "a.ttf", a
// different entry.
bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

EntryKind KindOf(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
}

// Uses the type readdir already gave and costs an fstatat only for DT_UNKNOWN, which some file
// systems report. A failed look-up becomes this entry's kind; the listing goes on.
Result<EntryKind> KindOfEntry(int dir_fd, const dirent& entry, const std::string& dir_path) {
  switch (entry.d_type) {
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_UNKNOWN:
      break;
    default:  // links included: never followed
      return EntryKind::kOther;
  }
  struct stat st;
  if (fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(LastSystemError("lstat", path::Join({dir_path, entry.d_name})));
  }
  return KindOf(st);
}

}  // namespace

Result<EntryKind> ReadEntryKind(const std::string& path) {
  if (HasNul(path)) return std::unexpected(SystemError(ENOENT, "lstat", path));
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::unexpected(LastSystemError("lstat", path));
  return KindOf(st);
}

Result<DirectoryListing> ReadDirectory(const std::string& path) {
  if (HasNul(path)) return std::unexpected(SystemError(ENOENT, "open", path));
  // O_NOFOLLOW: the entry may have turned into a link since its kind was read.
  // Owned until it is handed to fdopendir.
  NativeHandle fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::unexpected(LastSystemError("open", path));
  ScopedDir dir(fdopendir(static_cast<int>(fd.get())));
  if (!dir) return std::unexpected(LastSystemError("opendir", path));
  (void)fd.release();  // the stream closes it now

  const int dir_fd = dirfd(dir.get());
  struct stat st;
  if (fstat(dir_fd, &st) != 0) return std::unexpected(LastSystemError("stat", path));
  DirectoryListing listing{{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}, {}};
  std::vector<DirectoryEntry>& entries = listing.entries;
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end; a
    // value left by an earlier call would look like a failure.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(LastSystemError("readdir", path));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(DirectoryEntry{std::string(name), KindOfEntry(dir_fd, *entry, path)});
  }
  return listing;
}

bool IsExistingNonDirectory(std::string_view path) {
  if (path.empty() || HasNul(path)) return false;
  struct stat st;
  // stat follows links, so a dangling link counts as missing.
  return stat(std::string(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace fontloop::gather
