#include <windows.h>

#include <cstdlib>

#include "base/file_memory.h"
#include "base/limits.h"

namespace fontloop {

// Large buffers (limits::kFileOwnPagesFrom) come straight from the system and
// go back to it on release.
std::uint8_t* AllocateFileMemory(std::size_t size) {
  if (size < limits::kFileOwnPagesFrom) return static_cast<std::uint8_t*>(std::malloc(size));
  return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void ReleaseFileMemory(std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return;
  if (size < limits::kFileOwnPagesFrom) {
    std::free(data);
  } else {
    VirtualFree(data, 0, MEM_RELEASE);
  }
}

}  // namespace fontloop
