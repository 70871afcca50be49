// Memory for requests as they arrive. A request head or body of up to a
// megabyte lives in pages of its own, which go back to the system the moment
// the request is done with them: on the heap, a burst of such requests from
// clients without the key would stay with the process for good.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include <boost/beast/core/flat_buffer.hpp>

#include "base/limits.h"
#include "base/page_memory.h"

namespace fontloop::net {

// A few blocks of limits::kLargeRequestRoom kept for the next large
// request, so that a burst of them (clients that send heads of a megabyte,
// say) reuses the pages of those already done instead of faulting fresh ones
// in for each. What it keeps is bounded by `keep`; the rest goes back to the
// system.
class RequestBlocks {
 public:
  explicit RequestBlocks(std::size_t keep) : keep_(keep) {}
  ~RequestBlocks() {
    for (void* block : free_) ReleasePages(block, limits::kLargeRequestRoom);
  }
  RequestBlocks(const RequestBlocks&) = delete;
  RequestBlocks& operator=(const RequestBlocks&) = delete;

  // A kept block, or null.
  void* Take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return nullptr;
    void* block = free_.back();
    free_.pop_back();
    return block;
  }
  // Keeps `block` when there is room; false when the caller releases it.
  bool Keep(void* block) {
    std::lock_guard lock(mutex_);
    if (free_.size() >= keep_) return false;
    free_.push_back(block);
    return true;
  }

 private:
  const std::size_t keep_;
  std::mutex mutex_;
  std::vector<void*> free_;
};

// Blocks from limits::kRequestOwnPagesFrom on get pages of their own;
// smaller ones come from the heap.
template <class T>
struct RequestAllocator {
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  RequestAllocator() noexcept = default;
  explicit RequestAllocator(RequestBlocks* blocks) noexcept : blocks(blocks) {}
  template <class U>
  RequestAllocator(const RequestAllocator<U>& other) noexcept : blocks(other.blocks) {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < limits::kRequestOwnPagesFrom) return static_cast<T*>(::operator new(bytes));
    void* p = blocks != nullptr && bytes == limits::kLargeRequestRoom ? blocks->Take() : nullptr;
    if (p == nullptr) p = AllocatePages(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < limits::kRequestOwnPagesFrom) {
      ::operator delete(p);
    } else if (blocks == nullptr || bytes != limits::kLargeRequestRoom || !blocks->Keep(p)) {
      ReleasePages(p, bytes);
    }
  }

  template <class U>
  bool operator==(const RequestAllocator<U>& other) const noexcept {
    return blocks == other.blocks;
  }

  RequestBlocks* blocks = nullptr;  // none: every block goes back at once
};

// The bytes read from a connection and not yet taken by a request, and how
// many bytes of its memory have been written to: room reserved and never
// touched costs nothing, but a page once written stays until the memory
// goes. (Its bytes are written from the start of the memory on, and moved
// back to the start only once they reach its end.)
class RequestBuffer : public boost::beast::basic_flat_buffer<RequestAllocator<char>> {
  using Base = boost::beast::basic_flat_buffer<RequestAllocator<char>>;

 public:
  using Base::Base;

  mutable_buffers_type prepare(std::size_t n) {
    const std::size_t before = capacity();
    auto room = Base::prepare(n);
    if (capacity() != before) touched_ = size();
    return room;
  }
  void commit(std::size_t n) noexcept {
    Base::commit(n);
    touched_ = std::min(capacity(), touched_ + n);
  }
  void reserve(std::size_t n) {
    const std::size_t before = capacity();
    Base::reserve(n);
    if (capacity() != before) touched_ = size();
  }
  void shrink_to_fit() {
    Base::shrink_to_fit();
    touched_ = size();
  }
  // Gives all its memory back; only when it holds no bytes.
  void Release() {
    Base::clear();
    Base::shrink_to_fit();
    touched_ = 0;
  }

  // The bytes of its memory written to since it was taken.
  std::size_t touched() const { return touched_; }

 private:
  std::size_t touched_ = 0;
};

}  // namespace fontloop::net
