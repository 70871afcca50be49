/*
 * Pages are reserved and committed in one call.
 */
#include <windows.h>

#include "base/page_memory.h"

namespace fontloop {

void* AllocatePages(std::size_t size) { return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void ReleasePages(void* data, std::size_t /*size*/) {
  // MEM_RELEASE demands size 0 and frees the whole reservation.
  if (data != nullptr) VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace fontloop
