#include <windows.h>

#include <cstdlib>

#include "base/file_memory.h"

namespace fontloop {
namespace {

constexpr std::size_t kLargeBuffer = std::size_t{2} << 20;

}  // namespace

// Large buffers come straight from the system and go back to it on release.
std::uint8_t* AllocateFileMemory(std::size_t size) {
  if (size < kLargeBuffer) return static_cast<std::uint8_t*>(std::malloc(size));
  return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void ReleaseFileMemory(std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return;
  if (size < kLargeBuffer) {
    std::free(data);
  } else {
    VirtualFree(data, 0, MEM_RELEASE);
  }
}

}  // namespace fontloop
