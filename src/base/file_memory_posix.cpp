#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "base/file_memory.h"
#include "base/limits.h"

namespace fontloop {
namespace {

// Small files come from the heap; large ones (limits::kFileOwnPagesFrom says
// which, and why) get pages of their own that go back to the system on
// release. Their pages are aligned to huge pages, so the kernel can back them
// with a few large pages instead of thousands of small ones.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundToPages(std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

std::uint8_t* AllocateFileMemory(std::size_t size) {
  if (size < limits::kFileOwnPagesFrom) return static_cast<std::uint8_t*>(std::malloc(size));
  const std::size_t mapped = size + kHugePage;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::uint8_t*>(p);
  auto* end = start + mapped;
  auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                                  ~std::uintptr_t{kHugePage - 1});
  auto* kept_end = aligned + RoundToPages(size);
  // Only the aligned part is kept.
  if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  if (end > kept_end) ::munmap(kept_end, static_cast<std::size_t>(end - kept_end));
  ::madvise(aligned, RoundToPages(size), MADV_HUGEPAGE);
  return aligned;
}

void ReleaseFileMemory(std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return;
  if (size < limits::kFileOwnPagesFrom) {
    std::free(data);
  } else {
    ::munmap(data, RoundToPages(size));
  }
}

}  // namespace fontloop
