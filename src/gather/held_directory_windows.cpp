#include <windows.h>
#include <winternl.h>

#include "base/system_error.h"
#include "base/wide.h"
#include "gather/held_directory.h"

namespace fontloop::gather {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Result<HeldDirectory> HeldDirectory::Open(const std::string& path, const std::string& shown) {
  const auto wide = WidePath(path);
  if (!wide) return std::unexpected(SystemError(ERROR_FILE_NOT_FOUND, "open", shown));
  // Every sharing, deletion included: a user may delete, rename or replace a
  // font folder whatever the service reads. A file opened through the handle
  // is still the held folder's own entry, wherever the folder has gone: the
  // same as a descriptor on POSIX.
  NativeHandle directory(reinterpret_cast<std::intptr_t>(
      CreateFileW(wide->c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
  if (!directory) return std::unexpected(LastSystemError("open", shown));
  HeldDirectory held(std::move(directory));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(AsHandle(held.native_handle()), &info)) return std::unexpected(LastSystemError("stat", shown));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::unexpected(SystemError(ERROR_DIRECTORY, "open", shown));
  }
  return held;
}

Result<HeldDirectory::Opened> HeldDirectory::OpenFile(const std::string& name, const std::string& shown) const {
  const auto wide = WidePath(name);
  if (!wide || wide->size() * sizeof(wchar_t) > 0xFFFE) {
    return std::unexpected(SystemError(ERROR_FILE_NOT_FOUND, "open", shown));
  }
  // Win32 has no open relative to a directory handle; the native call has.
  UNICODE_STRING native_name{};
  native_name.Buffer = const_cast<PWSTR>(wide->c_str());
  native_name.Length = static_cast<USHORT>(wide->size() * sizeof(wchar_t));
  native_name.MaximumLength = native_name.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &native_name, OBJ_CASE_INSENSITIVE, AsHandle(native_handle()), nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE opened = nullptr;
  // Other readers and writers, and deleting or replacing the file, stay
  // allowed, as with File::OpenForRead.
  const NTSTATUS status = NtCreateFile(&opened, GENERIC_READ | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                       FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_SEQUENTIAL_ONLY,
                                       nullptr, 0);
  if (!NT_SUCCESS(status)) {
    return std::unexpected(SystemError(static_cast<int>(RtlNtStatusToDosError(status)), "open", shown));
  }
  auto adopted = File::Adopt(NativeHandle(reinterpret_cast<std::intptr_t>(opened)), shown);
  if (!adopted) return std::unexpected(adopted.error());
  return Opened{*std::move(adopted), true};
}

}  // namespace fontloop::gather
