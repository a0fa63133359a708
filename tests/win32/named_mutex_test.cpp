// NamedMutexLock: held from construction to destruction, against other threads; an
// abandoned mutex is taken over; a name of another kind of object is an error.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "win32/error.h"
#include "win32/named_mutex.h"
#include "win32/windows_api.h"

namespace {

// A mutex is held per thread, so whether it is free is asked from another thread: one
// that tries to take it without waiting, and gives it back when it got it.
bool FreeForAnotherThread(const std::string& name) {
  bool free = false;
  std::thread([&] {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr) << name;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    free = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (free) ReleaseMutex(mutex);
    CloseHandle(mutex);
  }).join();
  return free;
}

TEST(NamedMutexLockTest, HeldForItsLifetime) {
  const std::string name = "Local\\addon-tests.named-mutex.lifetime";
  {
    const win32::NamedMutexLock lock(name);
    EXPECT_FALSE(FreeForAnotherThread(name));
  }
  EXPECT_TRUE(FreeForAnotherThread(name));
}

TEST(NamedMutexLockTest, AbandonedMutexIsTakenOver) {
  const std::string name = "Local\\addon-tests.named-mutex.abandoned";
  // Kept open here, so the mutex outlives the thread that abandons it.
  HANDLE kept = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(kept, nullptr);
  std::thread([&] {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    CloseHandle(mutex);  // the thread ends still holding it: abandoned
  }).join();
  {
    const win32::NamedMutexLock lock(name);
    EXPECT_FALSE(FreeForAnotherThread(name));
  }
  EXPECT_TRUE(FreeForAnotherThread(name));
  CloseHandle(kept);
}

// A holder that keeps the mutex past the patience: the waiter is told once, while it does
// not hold the mutex yet, and takes it when the holder lets go. A free mutex tells nobody.
TEST(NamedMutexLockTest, LongWaitIsToldOnce) {
  const std::string name = "Local\\addon-tests.named-mutex.long-wait";
  {
    int told = 0;
    const win32::NamedMutexLock lock(name, 50, [&] { ++told; });
    EXPECT_EQ(told, 0) << "the mutex was free";
  }
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    const win32::NamedMutexLock lock(name);
    SetEvent(held);
    WaitForSingleObject(release, INFINITE);
  });
  ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
  int told = 0;
  bool free_when_told = true;
  {
    const win32::NamedMutexLock lock(name, 50, [&] {
      ++told;
      free_when_told = FreeForAnotherThread(name);
      SetEvent(release);
    });
    EXPECT_FALSE(FreeForAnotherThread(name)) << "held after the wait";
  }
  holder.join();
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(free_when_told) << "told while the other holder still had it";
  CloseHandle(held);
  CloseHandle(release);
}

TEST(NamedMutexLockTest, NameOfAnotherKindOfObjectIsAnError) {
  const std::string name = "Local\\addon-tests.named-mutex.event";
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  try {
    const win32::NamedMutexLock lock(name);
    ADD_FAILURE() << "an event's name gave a mutex";
  } catch (const win32::SystemError& error) {
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE)) << error.what();
    EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
  }
  CloseHandle(event);
}

}  // namespace
