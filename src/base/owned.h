// The one owner of a handle that a C interface hands out: a descriptor, a
// Windows HANDLE, a find handle, a registry key, a pointer to state that the
// interface alone may free. It moves and never copies, and closes what it
// holds when it goes or is given another. `Traits` says what the handle is
// and how it is closed:
//
//   struct Traits {
//     using Handle = int;                          // the handle's type
//     static constexpr Handle kNone = -1;          // the value that owns nothing
//     static void Close(Handle handle) noexcept;   // never called with kNone
//   };
//
// Close is called nowhere but here: whoever holds a handle holds it in one
// of these (tests/layout checks the sources for close calls outside traits).
#pragma once

#include <cassert>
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

  // Gives the handle up, unclosed: the caller owns it now, so dropping the
  // result would lose it.
  [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Traits::kNone); }

  // Closes what is held and holds `handle` instead. The handle already held
  // is refused: closing it and keeping it would leave a closed handle (or
  // the next one the system hands out under that value) in an owner that
  // closes it again. Debug builds stop there; others keep the handle open.
  void reset(Handle handle = Traits::kNone) noexcept {
    const bool own = handle != Traits::kNone && handle == handle_;
    assert(!own && "reset with the handle already held");
    if (own) return;
    const Handle old = std::exchange(handle_, handle);
    if (old != Traits::kNone) Traits::Close(old);
  }

 private:
  Handle handle_ = Traits::kNone;
};

}  // namespace fontloop
