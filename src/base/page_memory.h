// Memory in pages of its own, straight from the system and back to it on
// release: what a heap would keep after a burst of large buffers is returned
// at once. Platform: page_memory_posix.cpp / page_memory_windows.cpp.
#pragma once

#include <cstddef>

namespace fontloop {

// `size` bytes (rounded up to whole pages), or null.
void* AllocatePages(std::size_t size);
// Releases what AllocatePages gave for the same `size`.
void ReleasePages(void* data, std::size_t size);

}  // namespace fontloop
