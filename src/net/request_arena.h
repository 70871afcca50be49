// The memory one request's parsed head and body live in while the request
// is read. Everything a client makes the parser hold is counted here, and
// all of it goes back at once when the request is done: on the heap, the
// fields of a burst of large heads from clients without the key would stay
// with the process for good, and would be counted nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

#include "base/limits.h"
#include "base/page_memory.h"

namespace fontloop::net {

// Small blocks are cut one after another from chunks, and freed with their
// chunk when the arena goes (the last block cut is given back at once, as a
// growing text frees the block it grew out of); blocks from
// limits::kRequestOwnPagesFrom on get pages of their own, freed as soon as
// they are. The first chunk is small and on the heap, where the usual
// request's head fits; later ones are pages of their own.
class RequestArena {
 public:
  RequestArena() = default;
  RequestArena(const RequestArena&) = delete;
  RequestArena& operator=(const RequestArena&) = delete;
  ~RequestArena() {
    while (chunks_ != nullptr) {
      Chunk* next = chunks_->next;
      FreeChunk(chunks_);
      chunks_ = next;
    }
  }

  void* Allocate(std::size_t bytes, std::size_t align) {
    if (bytes >= limits::kRequestOwnPagesFrom) {
      void* p = AllocatePages(bytes);
      if (p == nullptr) throw std::bad_alloc();
      held_ += bytes;
      return p;
    }
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (chunks_ == nullptr || at + bytes > chunks_->size) {
      NewChunk(bytes + align);
      at = (used_ + align - 1) & ~(align - 1);
    }
    last_ = at;
    used_ = at + bytes;
    return Data(chunks_) + at;
  }

  void Deallocate(void* p, std::size_t bytes) noexcept {
    if (bytes >= limits::kRequestOwnPagesFrom) {
      ReleasePages(p, bytes);
      held_ -= bytes;
      return;
    }
    // The block cut last goes back to its chunk; any other stays until the
    // arena goes.
    if (chunks_ != nullptr && static_cast<char*>(p) == Data(chunks_) + last_ && last_ + bytes == used_) used_ = last_;
  }

  // The bytes the arena holds: its chunks and its own-page blocks.
  std::size_t held() const { return held_; }

 private:
  struct Chunk {
    Chunk* next;
    std::size_t size;  // bytes after the header
    bool own_pages;
  };
  static constexpr std::size_t kHeader = (sizeof(Chunk) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  static constexpr std::size_t kFirstChunk = 4096 - kHeader;
  static constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

  static char* Data(Chunk* chunk) { return reinterpret_cast<char*>(chunk) + kHeader; }

  void NewChunk(std::size_t at_least) {
    std::size_t size = kFirstChunk;
    if (chunks_ != nullptr) {
      size = chunks_->size + kHeader < limits::kRequestOwnPagesFrom ? limits::kRequestOwnPagesFrom
                                                                    : 2 * (chunks_->size + kHeader);
      if (size > kLargestChunk) size = kLargestChunk;
      size -= kHeader;
    }
    while (size < at_least) size *= 2;
    const bool own_pages = size + kHeader >= limits::kRequestOwnPagesFrom;
    void* p = own_pages ? AllocatePages(size + kHeader) : ::operator new(size + kHeader, std::nothrow);
    if (p == nullptr) throw std::bad_alloc();
    chunks_ = new (p) Chunk{chunks_, size, own_pages};
    held_ += size + kHeader;
    used_ = 0;
    last_ = 0;
  }

  static void FreeChunk(Chunk* chunk) noexcept {
    const std::size_t bytes = chunk->size + kHeader;
    if (chunk->own_pages) {
      ReleasePages(chunk, bytes);
    } else {
      ::operator delete(chunk);
    }
  }

  Chunk* chunks_ = nullptr;  // the newest first
  std::size_t used_ = 0;     // of the newest chunk
  std::size_t last_ = 0;     // where the block cut last begins
  std::size_t held_ = 0;
};

// An allocator over one request's arena, for the parser's fields and body.
template <class T>
struct ArenaAllocator {
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  explicit ArenaAllocator(RequestArena* arena) noexcept : arena(arena) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena(other.arena) {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(arena->Allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { arena->Deallocate(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const noexcept {
    return arena == other.arena;
  }

  RequestArena* arena;
};

}  // namespace fontloop::net
