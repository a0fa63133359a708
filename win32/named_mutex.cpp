// A named mutex held for the lifetime of its owner.
#include "win32/named_mutex.h"

#include "win32/error.h"
#include "win32/windows_api.h"

namespace win32 {
namespace {

// A mutex handle that is open but not yet held: closed alone on a failed wait.
struct OpenTraits {
  using Handle = HANDLE;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle mutex) noexcept { CloseHandle(mutex); }
};

}  // namespace

void NamedMutexLock::HeldTraits::Close(Handle mutex) noexcept {
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

NamedMutexLock::NamedMutexLock(const std::string& name) : NamedMutexLock(name, INFINITE, {}) {}

NamedMutexLock::NamedMutexLock(const std::string& name, std::uint32_t patience_ms,
                               const std::function<void()>& on_long_wait) {
  ScopedHandle<OpenTraits> mutex(CreateMutexA(nullptr, FALSE, name.c_str()));
  if (!mutex.valid()) throw SystemError("Cannot open the mutex \"" + name + "\".", LastError());
  DWORD waited = WaitForSingleObject(mutex.get(), patience_ms);
  if (waited == WAIT_TIMEOUT) {
    if (on_long_wait) on_long_wait();
    waited = WaitForSingleObject(mutex.get(), INFINITE);
  }
  // WAIT_ABANDONED: an earlier holder ended without releasing; the mutex is ours all the same.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
    throw SystemError("Cannot wait for the mutex \"" + name + "\".", LastError());
  mutex_.Reset(mutex.Release());
}

}  // namespace win32
