// A named mutex held for the lifetime of its owner: processes that use the same name
// take turns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "win32/scoped_handle.h"

namespace win32 {

class NamedMutexLock {   // owns a held mutex; releases and closes it in the destructor; not movable
 public:
  // Opens the mutex `name` (creating it when no process holds it open, "Local\..." for the
  // session's namespace) and waits without limit until the calling thread holds it. A
  // mutex whose holder ended without releasing it is held like any other: the wait says
  // so, and the holder can no longer use it. Throws SystemError when the mutex cannot be
  // opened (the name belongs to another kind of object, for one) or waited for.
  explicit NamedMutexLock(const std::string& name);
  // The same, except that a wait longer than `patience_ms` is told once: `on_long_wait` runs
  // (on this thread, while the mutex is not yet held), and then the wait goes on without
  // limit.
  NamedMutexLock(const std::string& name, std::uint32_t patience_ms, const std::function<void()>& on_long_wait);
  // A mutex is held by a thread: the lock stays where it was taken.
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

 private:
  struct HeldTraits {  // a mutex HANDLE; null when nothing is held
    using Handle = void*;
    static Handle Invalid() noexcept { return nullptr; }
    static void Close(Handle mutex) noexcept;  // ReleaseMutex, then CloseHandle
  };

  ScopedHandle<HeldTraits> mutex_;
};

}  // namespace win32
