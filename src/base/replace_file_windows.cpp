/*
 * Carries one Status through write, flush, close and move, so the first step that fails makes the
 * later ones skip. Each error is read straight after the call that failed, before closing or
 * deleting can change the thread's last error. All paths after a successful open share the
 * deletion at the end.
 */
#include <windows.h>

#include "base/replace_file.h"
#include "base/system_error.h"
#include "base/wide.h"
#include "base/win_handle.h"

namespace fontloop {

Status ReplaceFileContents(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  const auto wide_path = WidePath(path);
  const auto wide_temporary = WidePath(temporary);
  if (!wide_path || !wide_temporary) return Fail(ErrorKind::kInvalid, "open " + temporary + ": the name holds a NUL");
  ScopedHandle file = TakeHandle(CreateFileW(wide_temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return std::unexpected(LastSystemError("open", temporary));
  Status written;
  while (written && !bytes.empty()) {
    DWORD n = 0;
    // WriteFile counts in a DWORD, so 2.5 GiB goes out as chunks of 1, 1 and 0.5 GiB.
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    // A write that makes no progress counts as failed, or the loop would never end.
    if (!WriteFile(file.get(), bytes.data(), chunk, &n, nullptr) || n == 0) {
      written = std::unexpected(LastSystemError("write", temporary));
    } else {
      bytes.remove_prefix(n);
    }
  }
  if (written && !FlushFileBuffers(file.get())) written = std::unexpected(LastSystemError("sync", temporary));
  file.reset();  // closed before it takes the name
  if (written && !MoveFileExW(wide_temporary->c_str(), wide_path->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    written = std::unexpected(LastSystemError("rename", temporary));
  if (!written) DeleteFileW(wide_temporary->c_str());
  return written;
}

}  // namespace fontloop
