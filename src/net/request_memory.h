// Memory for requests as they arrive. A request head or body of up to a
// megabyte lives in pages of its own, which go back to the system the moment
// the request is done with them: on the heap, a burst of such requests from
// clients without the key would stay with the process for good.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

#include <boost/beast/core/flat_buffer.hpp>

#include "lib/page_memory.h"

namespace fontloop::net {

// Blocks from this size on get pages of their own; smaller ones come from
// the heap, which reuses them at once.
inline constexpr std::size_t kOwnPagesFrom = 64 * 1024;

template <class T>
struct RequestAllocator {
  using value_type = T;

  RequestAllocator() noexcept = default;
  template <class U>
  RequestAllocator(const RequestAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kOwnPagesFrom) return static_cast<T*>(::operator new(bytes));
    void* p = AllocatePages(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kOwnPagesFrom) {
      ::operator delete(p);
    } else {
      ReleasePages(p, bytes);
    }
  }

  template <class U>
  bool operator==(const RequestAllocator<U>&) const noexcept {
    return true;
  }
};

// The bytes read from a connection and not yet taken by a request.
using RequestBuffer = boost::beast::basic_flat_buffer<RequestAllocator<char>>;

}  // namespace fontloop::net
