// An owned handle of the platform's file layer: a descriptor on POSIX, a
// HANDLE on Windows, held as an integer either way. -1 (Windows'
// INVALID_HANDLE_VALUE) owns nothing. Files, held directories and the lock
// file hold one.
#pragma once

#include <cstdint>

#include "base/owned.h"

namespace fontloop {

struct NativeHandleTraits {
  using Handle = std::intptr_t;
  static constexpr Handle kNone = -1;
  // close(2) or CloseHandle: file_posix.cpp / file_windows.cpp.
  static void Close(Handle handle) noexcept;
};
using NativeHandle = Owned<NativeHandleTraits>;

}  // namespace fontloop
