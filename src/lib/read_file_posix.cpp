#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "lib/read_file.h"
#include "lib/system_error.h"

namespace fontloop {
namespace {

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Small files come from the heap, which hands the same pages out again and
// again. Large ones get pages of their own that go back to the system on
// release: on the heap, a freed buffer of tens of megabytes stays with the
// process, and such holes add up across files to several times the largest.
// Their pages are aligned to huge pages, so the kernel can back them with a
// few large pages instead of thousands of small ones.
constexpr std::size_t kOwnPagesFrom = std::size_t{2} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundToPages(std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

std::uint8_t* Allocate(std::size_t size) {
  if (size < kOwnPagesFrom) return static_cast<std::uint8_t*>(std::malloc(size));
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

void Release(std::uint8_t* data, std::size_t size) {
  if (data == nullptr) return;
  if (size < kOwnPagesFrom) {
    std::free(data);
  } else {
    ::munmap(data, RoundToPages(size));
  }
}

// Reads until `size` bytes are in or the file ends; returns the count or -1.
ssize_t ReadFull(int fd, std::uint8_t* to, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::read(fd, to + filled, size - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(filled);
}

}  // namespace

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  FileBytes old(std::move(*this));
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  return *this;
}

FileBytes::~FileBytes() { Release(data_, capacity_); }

Status ReadWholeFileInto(const std::string& path, FileBytes& into) {
  into.size_ = 0;
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(LastSystemError("open", path));

  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(LastSystemError("stat", path));

  // The size is a hint: the file may change while it is read, so read on to
  // the end and keep exactly what was read.
  const auto announced = static_cast<std::size_t>(st.st_size);
  if (announced > into.capacity_) {
    into = FileBytes();
    into.data_ = Allocate(announced);
    if (into.data_ == nullptr) return std::unexpected(LastSystemError("allocate", path));
    into.capacity_ = announced;
  }
  if (announced > 0) {
    const ssize_t got = ReadFull(fd.get(), into.data_, announced);
    if (got < 0) return std::unexpected(LastSystemError("read", path));
    into.size_ = static_cast<std::size_t>(got);
  }

  // Whatever lies past the announced size (a growing file, or one whose size
  // the file system does not report) is gathered, then joined in one piece.
  std::vector<std::uint8_t> rest;
  std::uint8_t chunk[4096];
  for (;;) {
    const ssize_t got = ReadFull(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      into.size_ = 0;
      return std::unexpected(LastSystemError("read", path));
    }
    if (got == 0) break;
    rest.insert(rest.end(), chunk, chunk + got);
  }
  if (!rest.empty()) {
    FileBytes joined;
    joined.capacity_ = into.size_ + rest.size();
    joined.data_ = Allocate(joined.capacity_);
    if (joined.data_ == nullptr) {
      into.size_ = 0;
      return std::unexpected(LastSystemError("allocate", path));
    }
    if (into.size_ > 0) std::memcpy(joined.data_, into.data_, into.size_);
    std::memcpy(joined.data_ + into.size_, rest.data(), rest.size());
    joined.size_ = joined.capacity_;
    into = std::move(joined);
  }
  return {};
}

Result<FileBytes> ReadWholeFile(const std::string& path) {
  FileBytes bytes;
  if (auto ok = ReadWholeFileInto(path, bytes); !ok) return std::unexpected(std::move(ok.error()));
  return bytes;
}

}  // namespace fontloop
