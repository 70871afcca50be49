#include "base/read_file.h"

#include <span>
#include <utility>

#include "base/file_memory.h"

namespace fontloop {
namespace {

// Reads from `offset` until `size` bytes are in or the file ends; gives the
// count.
Result<std::size_t> ReadFull(const File& file, std::uint64_t offset, std::uint8_t* to, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const auto got = file.ReadAt(offset + filled, std::span(to + filled, size - filled));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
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

FileBytes::~FileBytes() { ReleaseFileMemory(data_, capacity_); }

bool FileBytes::Reserve(std::size_t size) {
  if (size <= capacity_) return true;
  *this = FileBytes();
  data_ = AllocateFileMemory(size);
  if (data_ == nullptr) return false;
  capacity_ = size;
  return true;
}

Status ReadWholeFileInto(const std::string& path, FileBytes& into) {
  into.size_ = 0;
  const auto file = File::OpenForRead(path);
  if (!file) return std::unexpected(file.error());
  return ReadWholeFileInto(*file, path, into);
}

Status ReadWholeFileInto(const File& file, const std::string& path, FileBytes& into) {
  into.size_ = 0;
  const auto announced = file.Size();
  if (!announced) return std::unexpected(announced.error());
  // A sparse file may claim far more than the disk holds; reading it whole
  // would cost memory and time for bytes that were never written.
  if (file.HasHoles(*announced)) return Fail(ErrorKind::kInvalid, "read " + path + ": sparse file, not read");

  // No more than the open file's size is read: a file that grows meanwhile is
  // cut there, and one that shrinks ends early.
  if (!into.Reserve(static_cast<std::size_t>(*announced))) return Fail(ErrorKind::kResources, "allocate " + path + ": out of memory");
  const auto got = ReadFull(file, 0, into.data_, static_cast<std::size_t>(*announced));
  if (!got) return std::unexpected(got.error());
  into.size_ = *got;
  return {};
}

Result<FileBytes> ReadWholeFile(const std::string& path) {
  FileBytes bytes;
  if (auto ok = ReadWholeFileInto(path, bytes); !ok) return std::unexpected(std::move(ok.error()));
  return bytes;
}

}  // namespace fontloop
