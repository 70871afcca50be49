// The lock on POSIX: a file can be deleted or renamed while it is held open
// here, so the holder keeps exclusive advisory locks (flock) for its whole
// life on the file, and on the folder that holds it. The folder's lock is
// the one that counts: whatever happens to the file's name, a second
// instance cannot lock the folder while the first lives. The file's lock
// tells a live owner's file from a dead one's.
//
// The path is never followed when it is a link, and nothing on it ever
// blocks: the name is a plain file name in a directory anyone with access to
// it may fill with a FIFO, a link, a folder or a file of another owner.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/system_error.h"
#include "gather/lockfile.h"
#include "gather/path.h"

namespace fontloop::gather {
namespace {

constexpr int kNoFollowNoWait = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int Fd(const NativeHandle& handle) { return static_cast<int>(handle.get()); }

using LockStatus = std::expected<void, LockError>;

std::unexpected<LockError> Failed(Error error, bool held_by_another = false) {
  return std::unexpected(LockError{std::move(error), held_by_another});
}

std::unexpected<LockError> HeldByAnother(const std::string& name) {
  return Failed(Error{ErrorKind::kRefused, "lock " + name + ": replaced by another instance"}, true);
}

// Takes the lock on `fd` without waiting. One that another process holds is
// refused (where elsewhere EWOULDBLOCK means resources run short).
LockStatus Lock(const NativeHandle& fd, const std::string& name) {
  if (::flock(Fd(fd), LOCK_EX | LOCK_NB) == 0) return {};
  const int code = errno;
  Error error = SystemError(code, "lock", name);
  if (code == EWOULDBLOCK) error.kind = ErrorKind::kRefused;
  return Failed(std::move(error), code == EWOULDBLOCK);
}

// Whether the open file is still the entry the name holds (a starter may
// have replaced it between our open and our lock).
bool StillNamed(const NativeHandle& fd, const std::string& name) {
  struct stat held {}, named {};
  return ::fstat(Fd(fd), &held) == 0 && ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

bool IsRegular(const NativeHandle& fd) {
  struct stat st {};
  return ::fstat(Fd(fd), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder that holds `name`, locked for this process's life; fails while
// another process holds it.
std::expected<NativeHandle, LockError> LockFolder(const std::string& name) {
  const auto holder = path::SplitHolder(name);
  const std::string folder = holder ? holder->directory : ".";
  NativeHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return Failed(LastSystemError("open", folder));
  if (auto locked = Lock(fd, folder); !locked) return std::unexpected(std::move(locked.error()));
  return fd;
}

// Removes whatever the name holds unless a live instance holds it. Only a
// regular file that this user can read can be a live instance's lock (each
// instance makes its own, readable by its owner); a link, a FIFO, a folder
// or a file this user cannot read is a left-over of some kind and goes
// unchecked. A folder goes only when it is empty.
LockStatus RemoveLeftOver(const std::string& name) {
  NativeHandle old(::open(name.c_str(), O_RDONLY | kNoFollowNoWait));
  if (!old) {
    const int error = errno;
    if (error == ENOENT) return {};
    // ELOOP: a link; ENXIO: a socket; EACCES, EPERM: not readable here.
    if (error != ELOOP && error != ENXIO && error != EACCES && error != EPERM) {
      return Failed(SystemError(error, "open", name));
    }
  } else if (IsRegular(old)) {
    // Locking it tells a live owner's file from a dead one's.
    if (auto locked = Lock(old, name); !locked) return locked;
    if (!StillNamed(old, name)) return HeldByAnother(name);
  }
  if (::unlink(name.c_str()) == 0 || errno == ENOENT) return {};
  if (errno == EISDIR && (::rmdir(name.c_str()) == 0 || errno == ENOENT)) return {};
  return Failed(LastSystemError("remove", name));
}

}  // namespace

std::expected<LockFile, LockError> CreateLockFile(const std::string& name) {
  auto folder = LockFolder(name);
  if (!folder) return std::unexpected(folder.error());
  if (auto removed = RemoveLeftOver(name); !removed) return std::unexpected(removed.error());

  // A fresh file of our own; O_EXCL fails on any entry, a dangling link
  // included. An instance of an older kind, which locks only its file, may
  // lock the fresh file first; then it wins and this instance fails.
  NativeHandle fresh(::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | kNoFollowNoWait, 0600));
  if (!fresh) {
    // EEXIST: the entry came back since it was removed, made by an instance
    // of that older kind.
    const int code = errno;
    return Failed(SystemError(code, "open", name), code == EEXIST);
  }
  if (auto locked = Lock(fresh, name); !locked) return std::unexpected(std::move(locked.error()));
  if (!StillNamed(fresh, name)) return HeldByAnother(name);

  const std::string pid = std::to_string(::getpid());
  if (::write(Fd(fresh), pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
    // A short write without an error: the disk is full.
    const int code = errno;
    return Failed(code != 0 ? SystemError(code, "write", name) : SystemError(ENOSPC, "write", name));
  }
  return LockFile(std::move(fresh), std::move(*folder));
}

}  // namespace fontloop::gather
