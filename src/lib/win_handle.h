// An owned Win32 handle (Windows build only).
#pragma once

#include <windows.h>

#include <memory>

namespace fontloop {

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

// Takes what CreateFileW and its kind return; INVALID_HANDLE_VALUE owns nothing.
inline ScopedHandle TakeHandle(HANDLE h) { return ScopedHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

}  // namespace fontloop
