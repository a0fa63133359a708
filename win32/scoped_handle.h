// ScopedHandle<Traits>: sole ownership of one system handle, closed when its owner goes.
// The traits say what the handle is, which value means "nothing held" and how it is
// closed, so every kind of handle shares one move and one destructor:
//   struct Traits {
//     using Handle = ...;                          // compared with ==
//     static Handle Invalid() noexcept;            // held when empty or moved from; never closed
//     static void Close(Handle handle) noexcept;   // releases a held handle, silently
//   };
// Free of <windows.h>: the traits' functions are defined where the system calls are.
#pragma once

#include <utility>

namespace win32 {

template <class Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedHandle() noexcept : handle_(Traits::Invalid()) {}
  explicit ScopedHandle(Handle handle) noexcept : handle_(std::move(handle)) {}

  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { Reset(); }

  const Handle& get() const noexcept { return handle_; }
  bool valid() const noexcept { return !(handle_ == Traits::Invalid()); }

  // Gives the handle up without closing it: the caller now owns it (to close it where a
  // failure must be reported, for one).
  Handle Release() noexcept { return std::exchange(handle_, Traits::Invalid()); }

  // Closes what is held, if anything, and holds `handle` instead.
  void Reset(Handle handle = Traits::Invalid()) noexcept {
    Handle old = std::exchange(handle_, std::move(handle));
    if (!(old == Traits::Invalid())) Traits::Close(std::move(old));
  }

 private:
  Handle handle_;
};

}  // namespace win32
