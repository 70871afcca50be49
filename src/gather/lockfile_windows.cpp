// The lock on Windows: the holder keeps the file open without delete
// sharing, so another instance cannot remove it while the holder lives, and
// the system drops the handle when the holder ends, however it ends.
#include <windows.h>

#include <string>

#include "gather/lockfile.h"
#include "lib/system_error.h"
#include "lib/wide.h"
#include "lib/win_handle.h"

namespace fontloop::gather {

struct LockFile::Handle {
  ScopedHandle file;  // closing it never deletes the file
};

LockFile::LockFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LockFile::LockFile(LockFile&&) noexcept = default;
LockFile& LockFile::operator=(LockFile&&) noexcept = default;
LockFile::~LockFile() = default;

namespace {

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Deletes the entry itself (a link, never what it leads to). A read-only
// left-over goes too, as the user could delete it by hand; a live owner's
// handle refuses the delete either way.
bool DeleteLeftOver(const std::wstring& name, DWORD attributes) {
  if (DeleteFileW(name.c_str())) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  if (!SetFileAttributesW(name.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return false;
  return DeleteFileW(name.c_str()) != 0;
}

}  // namespace

Result<LockFile> CreateLockFile(const std::string& name) {
  const auto wide = WidePath(name);
  if (!wide) return std::unexpected(SystemError(ERROR_INVALID_NAME, "open", name));

  // A left-over file goes; a live owner's handle refuses the delete.
  if (const DWORD attributes = GetFileAttributesW(wide->c_str()); attributes != INVALID_FILE_ATTRIBUTES) {
    if (!DeleteLeftOver(*wide, attributes)) return std::unexpected(LastSystemError("remove", name));
  } else if (const DWORD error = GetLastError(); !IsMissing(error)) {
    return std::unexpected(SystemError(static_cast<int>(error), "stat", name));
  }

  // Create-new: of two instances starting at once, only one succeeds. Others
  // may read and write the file but not delete it; children do not inherit it.
  // A link that turned up meanwhile counts as the entry it is, never followed.
  SECURITY_ATTRIBUTES no_inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  auto handle = std::make_unique<LockFile::Handle>();
  handle->file = TakeHandle(CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &no_inherit,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle->file) return std::unexpected(LastSystemError("open", name));

  const std::string pid = std::to_string(GetCurrentProcessId());
  DWORD written = 0;
  if (!WriteFile(handle->file.get(), pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr) ||
      written != pid.size()) {
    return std::unexpected(LastSystemError("write", name));
  }
  return LockFile(std::move(handle));
}

}  // namespace fontloop::gather
