// The one owner of a handle that a C interface hands out: a descriptor, a
// Windows HANDLE, a pointer to state the platform's code alone may free.
// It moves and never copies, and closes what it holds when it goes or is
// given another. `Traits` says what the handle is and how it is closed:
//
//   struct Traits {
//     using Handle = int;                          // the handle's type
//     static constexpr Handle kNone = -1;          // the value that owns nothing
//     static void Close(Handle handle) noexcept;   // never called with kNone
//   };
#pragma once

#include <utility>

namespace fontloop {

template <class Traits>
class Owned {
 public:
  using Handle = typename Traits::Handle;

  Owned() noexcept = default;
  explicit Owned(Handle handle) noexcept : handle_(handle) {}
  Owned(Owned&& other) noexcept : handle_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Traits::kNone; }

  // Gives the handle up, unclosed.
  Handle release() noexcept { return std::exchange(handle_, Traits::kNone); }
  // Closes what is held and holds `handle` instead.
  void reset(Handle handle = Traits::kNone) noexcept {
    const Handle old = std::exchange(handle_, handle);
    if (old != Traits::kNone) Traits::Close(old);
  }

 private:
  Handle handle_ = Traits::kNone;
};

}  // namespace fontloop
