#include <windows.h>

#include <algorithm>

#include "base/file.h"
#include "base/owned.h"
#include "base/win_handle.h"

namespace fontloop {
namespace {

using PrefetchFunction = BOOL(WINAPI*)(HANDLE, ULONG_PTR, PWIN32_MEMORY_RANGE_ENTRY, ULONG);

// Windows 8 and later have it; without it there is no advice to give.
PrefetchFunction Prefetch() {
  static const auto function = reinterpret_cast<PrefetchFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "PrefetchVirtualMemory")));
  return function;
}

struct ViewTraits {
  using Handle = void*;
  static constexpr Handle kNone = nullptr;
  static void Close(Handle view) noexcept { UnmapViewOfFile(view); }
};

}  // namespace

// A view of the file asks the system to bring its pages in; they stay in the
// system's cache once the view is gone.
void File::WillRead(std::uint64_t most) const {
  const PrefetchFunction prefetch = Prefetch();
  if (prefetch == nullptr) return;
  const auto size = Size();
  if (!size || *size == 0) return;
  const ScopedHandle mapping(
      CreateFileMappingW(reinterpret_cast<HANDLE>(native_handle()), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return;
  const auto length = static_cast<SIZE_T>(std::min(*size, most));
  // The view goes before the mapping.
  const Owned<ViewTraits> view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, length));
  if (!view) return;
  WIN32_MEMORY_RANGE_ENTRY range{view.get(), length};
  (void)prefetch(GetCurrentProcess(), 1, &range, 0);
}

}  // namespace fontloop
