#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "lib/read_file.h"
#include "lib/system_error.h"
#include "lib/wide.h"
#include "lib/win_handle.h"

namespace fontloop {
namespace {

constexpr std::size_t kLargeBuffer = std::size_t{2} << 20;

// Large buffers come straight from the system and go back to it on release.
std::uint8_t* Allocate(std::size_t size) {
  if (size < kLargeBuffer) return static_cast<std::uint8_t*>(std::malloc(size));
  return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void Release(std::uint8_t* data, std::size_t capacity) {
  if (capacity < kLargeBuffer) {
    std::free(data);
  } else {
    VirtualFree(data, 0, MEM_RELEASE);
  }
}

// Reads until `size` bytes are in or the file ends; false on a read error.
bool ReadFull(HANDLE file, std::uint8_t* to, std::size_t size, std::size_t& filled) {
  filled = 0;
  while (filled < size) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - filled, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file, to + filled, want, &got, nullptr)) return false;
    if (got == 0) break;
    filled += got;
  }
  return true;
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

FileBytes::~FileBytes() {
  if (data_ != nullptr) Release(data_, capacity_);
}


Status ReadWholeFileInto(const std::string& path, FileBytes& into) {
  into.size_ = 0;
  const auto wide = WidePath(path);
  if (!wide) return std::unexpected(SystemError(ERROR_FILE_NOT_FOUND, "open", path));
  // Others may go on reading and writing the file while it is read.
  const ScopedHandle file = TakeHandle(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return std::unexpected(LastSystemError("open", path));

  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return std::unexpected(LastSystemError("stat", path));

  // The size is a hint: the file may change while it is read, so read on to
  // the end and keep exactly what was read.
  const auto announced = static_cast<std::size_t>(size.QuadPart);
  if (announced > into.capacity_) {
    into = FileBytes();
    into.data_ = Allocate(announced);
    if (into.data_ == nullptr) return std::unexpected(SystemError(ERROR_NOT_ENOUGH_MEMORY, "allocate", path));
    into.capacity_ = announced;
  }
  if (announced > 0) {
    std::size_t got = 0;
    if (!ReadFull(file.get(), into.data_, announced, got)) return std::unexpected(LastSystemError("read", path));
    into.size_ = got;
  }

  // Whatever lies past the announced size (a growing file) is gathered, then
  // joined in one piece.
  std::vector<std::uint8_t> rest;
  std::uint8_t chunk[4096];
  for (;;) {
    std::size_t got = 0;
    if (!ReadFull(file.get(), chunk, sizeof chunk, got)) {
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
      return std::unexpected(SystemError(ERROR_NOT_ENOUGH_MEMORY, "allocate", path));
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
