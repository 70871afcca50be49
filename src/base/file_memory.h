// Memory for whole font files. Large buffers get pages of their own that go
// back to the system on release: on the heap, a freed buffer of tens of
// megabytes stays with the process.
// Platform: file_memory_posix.cpp / file_memory_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fontloop {

// `size` bytes, or null. Released with ReleaseFileMemory and the same size.
std::uint8_t* AllocateFileMemory(std::size_t size);
void ReleaseFileMemory(std::uint8_t* data, std::size_t size);

}  // namespace fontloop
