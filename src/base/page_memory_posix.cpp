/*
 * Buffers are private anonymous mappings, zero-filled when handed out.
 */
#include <sys/mman.h>

#include "base/page_memory.h"

namespace fontloop {

void* AllocatePages(std::size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, which is not null.
  return p == MAP_FAILED ? nullptr : p;
}

void ReleasePages(void* data, std::size_t size) {
  if (data != nullptr) ::munmap(data, size);
}

}  // namespace fontloop
