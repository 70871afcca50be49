// The lock on Windows: the holder keeps the file open without delete
// sharing, so nobody can remove or rename it while the holder lives, and the
// system drops the handle when the holder ends, however it ends. The folder
// needs no lock of its own: the file cannot leave it.
#include <windows.h>

#include <string>

#include "base/system_error.h"
#include "base/wide.h"
#include "gather/lockfile.h"

namespace fontloop::gather {

namespace {

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Deletes the entry itself: a file, an empty folder, a link or junction
// (never what it leads to).
bool DeleteEntry(const std::wstring& name, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return RemoveDirectoryW(name.c_str()) != 0;
  return DeleteFileW(name.c_str()) != 0;
}

// A read-only left-over goes too, as the user could delete it by hand; a
// live owner's handle refuses the delete either way.
bool DeleteLeftOver(const std::wstring& name, DWORD attributes) {
  if (DeleteEntry(name, attributes)) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  if (!SetFileAttributesW(name.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return false;
  return DeleteEntry(name, attributes);
}

std::unexpected<LockError> Failed(Error error, bool held_by_another = false) {
  return std::unexpected(LockError{std::move(error), held_by_another});
}

}  // namespace

std::expected<LockFile, LockError> CreateLockFile(const std::string& name) {
  const auto wide = WidePath(name);
  if (!wide) return Failed(SystemError(ERROR_INVALID_NAME, "open", name));

  // A left-over file goes; a live owner's handle refuses the delete: it
  // holds the file open without delete sharing.
  if (const DWORD attributes = GetFileAttributesW(wide->c_str()); attributes != INVALID_FILE_ATTRIBUTES) {
    if (!DeleteLeftOver(*wide, attributes)) {
      const DWORD error = GetLastError();
      return Failed(SystemError(static_cast<int>(error), "remove", name), error == ERROR_SHARING_VIOLATION);
    }
  } else if (const DWORD error = GetLastError(); !IsMissing(error)) {
    return Failed(SystemError(static_cast<int>(error), "stat", name));
  }

  // Create-new: of two instances starting at once, only one succeeds. Others
  // may read and write the file but not delete it; children do not inherit it.
  // A link that turned up meanwhile counts as the entry it is, never followed.
  SECURITY_ATTRIBUTES no_inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  NativeHandle file(reinterpret_cast<std::intptr_t>(
      CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &no_inherit, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
  if (!file) {
    // ERROR_FILE_EXISTS: another instance starting at the same moment won.
    const DWORD error = GetLastError();
    return Failed(SystemError(static_cast<int>(error), "open", name), error == ERROR_FILE_EXISTS);
  }

  const std::string pid = std::to_string(GetCurrentProcessId());
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(file.get()), pid.data(), static_cast<DWORD>(pid.size()), &written,
                 nullptr) ||
      written != pid.size()) {
    return Failed(LastSystemError("write", name));
  }
  return LockFile(std::move(file), NativeHandle());
}

}  // namespace fontloop::gather
