// An owned Win32 handle (Windows build only).
#pragma once

#include <windows.h>

#include "base/owned.h"

namespace fontloop {

struct Win32HandleTraits {
  using Handle = HANDLE;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle handle) noexcept { CloseHandle(handle); }
};
using ScopedHandle = Owned<Win32HandleTraits>;

// Takes what CreateFileW and its kind return; INVALID_HANDLE_VALUE owns nothing.
inline ScopedHandle TakeHandle(HANDLE h) { return ScopedHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

}  // namespace fontloop
