// A directory held open, so that an entry of it is opened through the very
// directory that was checked, not through a path that may lead elsewhere by
// then. Platform: held_directory_posix.cpp (openat) /
// held_directory_windows.cpp (NtCreateFile relative to the handle).
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/file.h"
#include "base/native_handle.h"

namespace fontloop::gather {

class HeldDirectory {
 public:
  // Opens the directory at `path` (links on the way followed) without
  // blocking. It may be renamed or deleted while held, as the user wishes;
  // what is opened through it is its own entry all the same. `shown`
  // names the request in errors.
  static Result<HeldDirectory> Open(const std::string& path, const std::string& shown);

  // A descriptor, or a Windows HANDLE.
  std::intptr_t native_handle() const { return handle_.get(); }

  // A file opened through the directory, and whether it may be elsewhere:
  // false only when it is known to be the directory's own entry, not what a
  // link of that name led to.
  struct Opened {
    File file;
    bool through_link;
  };

  // Opens the entry `name` of this directory for reading, following it when
  // it is a link; only a regular file is taken (see File). On POSIX a link is
  // told by the open itself; on Windows (wine shows a Unix link as the file
  // it leads to) every file counts as possibly reached through one.
  Result<Opened> OpenFile(const std::string& name, const std::string& shown) const;

 private:
  explicit HeldDirectory(NativeHandle handle) : handle_(std::move(handle)) {}
  NativeHandle handle_;
};

}  // namespace fontloop::gather
