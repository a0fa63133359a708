// ScopedHandle: each held handle is closed exactly once, whichever way it leaves its owner;
// an empty owner (the traits' invalid value) closes nothing.
#include "win32/scoped_handle.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

// Handles are numbers; -1 is "none", so 0 counts as a real handle (as a null HMODULE does
// for a failed load). Every close is logged.
struct NumberTraits {
  using Handle = int;
  static Handle Invalid() noexcept { return -1; }
  static void Close(Handle handle) noexcept { closed.push_back(handle); }
  static inline std::vector<int> closed;
};
using Number = win32::ScopedHandle<NumberTraits>;

// A handle that may be "no attempt at all": the shape Library uses.
struct AttemptTraits {
  using Handle = std::optional<int>;
  static Handle Invalid() noexcept { return std::nullopt; }
  static void Close(Handle handle) noexcept { NumberTraits::closed.push_back(handle.value_or(-2)); }
};
using Attempt = win32::ScopedHandle<AttemptTraits>;

TEST(ScopedHandleTest, ClosesEachHandleOnce) {
  const struct {
    const char* label;
    void (*run)();
    std::vector<int> closed;  // in the order they were closed
  } cases[] = {
      {"closed when its owner goes", [] { Number held(3); }, {3}},
      {"only the traits' invalid value is empty",
       [] {
         Number zero(0);
         Number invalid(-1);
         Number empty;
         EXPECT_TRUE(zero.valid());
         EXPECT_FALSE(invalid.valid());
         EXPECT_FALSE(empty.valid());
       },
       {0}},
      {"move construction hands the handle over",
       [] {
         Number from(5);
         Number to(std::move(from));
         EXPECT_FALSE(from.valid());
         EXPECT_EQ(to.get(), 5);
       },
       {5}},
      {"move assignment closes the old handle at once",
       [] {
         Number from(1);
         Number to(2);
         to = std::move(from);
         EXPECT_EQ(NumberTraits::closed, std::vector<int>{2});
         EXPECT_EQ(to.get(), 1);
       },
       {2, 1}},
      {"move assignment to itself keeps the handle",
       [] {
         Number held(7);
         Number& same = held;
         held = std::move(same);
         EXPECT_EQ(held.get(), 7);
       },
       {7}},
      {"Release gives the handle up unclosed",
       [] {
         Number held(4);
         EXPECT_EQ(held.Release(), 4);
         EXPECT_FALSE(held.valid());
       },
       {}},
      {"Reset closes the old handle and keeps the new one",
       [] {
         Number held(1);
         held.Reset(2);
         EXPECT_EQ(held.get(), 2);
         held.Reset();
         EXPECT_FALSE(held.valid());
       },
       {1, 2}},
      {"moved out of an optional, closed by its last owner only",
       [] {
         std::optional<Number> opened = Number(8);
         const Number taken = std::move(*opened);
         opened.reset();
       },
       {8}},
      {"a failed attempt is still released; a moved-from one is not",
       [] {
         Attempt failed(std::optional<int>(0));
         Attempt moved(std::move(failed));
         Attempt none;
       },
       {0}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    NumberTraits::closed.clear();
    row.run();
    EXPECT_EQ(NumberTraits::closed, row.closed);
  }
}

}  // namespace
