// The single-instance lock file.
#pragma once

#include <memory>
#include <string>

#include "lib/error.h"

namespace fontloop::gather {

// An open, held lock file. Closing it (destruction) never deletes the file.
class LockFile {
 public:
  struct Handle;
  explicit LockFile(std::unique_ptr<Handle> handle);
  LockFile(LockFile&&) noexcept;
  LockFile& operator=(LockFile&&) noexcept;
  ~LockFile();

 private:
  std::unique_ptr<Handle> handle_;
};

// Takes the lock: replaces a left-over file of a dead owner with a fresh one
// that holds this process's id in decimal. Fails while another live process
// holds the lock.
Result<LockFile> CreateLockFile(const std::string& name);

}  // namespace fontloop::gather
