#include <windows.h>

#include <algorithm>

#include "base/file.h"
#include "base/system_error.h"
#include "base/wide.h"

namespace fontloop {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Result<File> File::OpenForRead(const std::string& path) {
  const auto wide = WidePath(path);
  if (!wide) return std::unexpected(SystemError(ERROR_FILE_NOT_FOUND, "open", path));
  // Other readers and writers stay allowed while the file is served, and so
  // does deleting or replacing it: a download that stalls must never keep
  // the user from removing a font.
  NativeHandle file(reinterpret_cast<std::intptr_t>(
      CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
  if (!file) return std::unexpected(LastSystemError("open", path));
  return Adopt(std::move(file), path);
}

Result<File> File::Adopt(NativeHandle handle, std::string path) {
  File file(std::move(handle), std::move(path));
  const HANDLE held = AsHandle(file.native_handle());
  // A pipe, a console or another device is no file; nor is a directory.
  if (GetFileType(held) != FILE_TYPE_DISK) return Fail(ErrorKind::kInvalid, "open " + file.path_ + ": not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(held, &info)) return std::unexpected(LastSystemError("stat", file.path_));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail(ErrorKind::kInvalid, "open " + file.path_ + ": not a regular file");
  file.opened_size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return file;
}

void NativeHandleTraits::Close(Handle handle) noexcept { CloseHandle(AsHandle(handle)); }

Result<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
  if (!ReadFile(AsHandle(native_handle()), into.data(), want, &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(LastSystemError("read", path_));
  }
  return static_cast<std::size_t>(got);
}

// Windows has no read that refuses to wait for the disk.
Result<std::optional<std::size_t>> File::ReadAtIfInMemory(std::uint64_t, std::span<std::uint8_t>) const {
  return std::nullopt;
}

bool File::HasHoles(std::uint64_t /*size*/) const { return HasHoles(); }

bool File::HasHoles() const {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(AsHandle(native_handle()), FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) == 0) {
    return false;
  }
  // A sparse file with less room allocated than its size has holes.
  FILE_STANDARD_INFO standard{};
  return GetFileInformationByHandleEx(AsHandle(native_handle()), FileStandardInfo, &standard, sizeof standard) &&
         standard.AllocationSize.QuadPart < standard.EndOfFile.QuadPart;
}

Result<std::uint64_t> File::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(native_handle()), &size)) return std::unexpected(LastSystemError("stat", path_));
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace fontloop
