// The single-instance lock file.
#pragma once

#include <expected>
#include <string>

#include "base/error.h"
#include "base/native_handle.h"

namespace fontloop::gather {

// A held lock. Releasing it (destruction) never deletes the file.
class LockFile {
 public:
  // The open lock file, and on POSIX the folder that holds it, each held
  // for as long as the lock.
  LockFile(NativeHandle file, NativeHandle folder) : file_(std::move(file)), folder_(std::move(folder)) {}

 private:
  NativeHandle file_;
  NativeHandle folder_;
};

// Why the lock was not taken. `held_by_another` tells the one failure that is
// no fault (another live instance holds the lock, or won the race to it) from
// those that keep any instance from running here: a folder that cannot be
// written or opened, a full disk, a failed write.
struct LockError : Error {
  bool held_by_another = false;
};

// Takes the lock of the folder that `name` is in: replaces a left-over entry
// of that name (a dead owner's file, a link, a FIFO, an empty folder...) with
// a fresh file that holds this process's id in decimal. Fails while another
// live process holds the lock, however its file was renamed or removed since.
std::expected<LockFile, LockError> CreateLockFile(const std::string& name);

}  // namespace fontloop::gather
