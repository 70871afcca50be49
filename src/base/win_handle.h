// The owners of Win32 handles (Windows build only): one set of traits a kind
// of handle, each closed by its own function.
#pragma once

#include <windows.h>

#include "base/owned.h"

namespace fontloop {

// What CreateFileW, OpenProcess, CreateFileMappingW and their kind give.
struct Win32HandleTraits {
  using Handle = HANDLE;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle handle) noexcept { CloseHandle(handle); }
};
using ScopedHandle = Owned<Win32HandleTraits>;

// Takes what CreateFileW and its kind return; INVALID_HANDLE_VALUE owns nothing.
inline ScopedHandle TakeHandle(HANDLE h) { return ScopedHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

// What FindFirstFileExW gives.
struct FindTraits {
  using Handle = HANDLE;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle handle) noexcept { FindClose(handle); }
};
using ScopedFind = Owned<FindTraits>;

// Takes what FindFirstFileExW returns; INVALID_HANDLE_VALUE owns nothing.
inline ScopedFind TakeFind(HANDLE h) { return ScopedFind(h == INVALID_HANDLE_VALUE ? nullptr : h); }

// An open registry key.
struct RegistryKeyTraits {
  using Handle = HKEY;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle handle) noexcept { RegCloseKey(handle); }
};
using ScopedKey = Owned<RegistryKeyTraits>;

}  // namespace fontloop
