// Exceptions unwind through every kind of function whose unwind table the small programs'
// link keeps (cmake/link_kept_unwind_tables.py): the program's own functions, template
// instantiations and inline functions (each of which has its table in a section of its
// own), and the run-time library's. A table the link dropped, or placed where the run time
// does not look, ends the program in std::terminate instead of reaching the catch.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Functions of external linkage, so that each is a COMDAT function with its own sections.
namespace small_program_test {

template <int Limit>
[[gnu::noipa]] int Checked(int value) {
  if (value > Limit) throw std::out_of_range("value " + std::to_string(value) + " over " + std::to_string(Limit));
  return value;
}

[[gnu::noipa]] inline int TwiceChecked(int value) { return 2 * Checked<3>(value); }

// Emitted (an explicit instantiation, as the run-time library's objects hold hundreds of
// them) and never called: the link drops it with its unwind table (CMakeLists.txt reads the
// map).
template <int Factor>
int NeverCalledFromAnywhere(int value) {
  if (value < 0) throw std::invalid_argument("negative");
  return value * Factor;
}
template int NeverCalledFromAnywhere<3>(int);

}  // namespace small_program_test

namespace {

using small_program_test::Checked;
using small_program_test::TwiceChecked;

// Opaque to the compiler, so no call below is worked out at compile time.
volatile int too_large = 7;

[[gnu::noipa]] int PassedOn(const std::function<int(int)>& step, int value) { return step(value) + 1; }

TEST(KeptUnwindTables, EachThrowReachesItsCatch) {
  const struct {
    const char* through;
    std::function<void()> run;
    const char* message;
  } rows[] = {
      {"a template instantiation", [] { Checked<5>(too_large); }, "value 7 over 5"},
      {"an inline function and the template it calls", [] { TwiceChecked(too_large); }, "value 7 over 3"},
      {"std::function's call of a lambda", [] { PassedOn([](int v) { return Checked<2>(v); }, too_large); },
       "value 7 over 2"},
      {"the library's std::string", [] { (void)std::string("abc").substr(too_large); }, nullptr},
      {"the library's std::vector", [] { (void)std::vector<int>(2).at(too_large); }, nullptr},
      {"the library's std::stoi", [] { (void)std::stoi(std::string(too_large, 'x')); }, nullptr},
  };
  for (const auto& row : rows) {
    std::string caught;
    try {
      row.run();
    } catch (const std::exception& e) {
      caught = e.what();
    }
    EXPECT_FALSE(caught.empty()) << row.through;
    if (row.message != nullptr) {
      EXPECT_EQ(caught, row.message) << row.through;
    }
  }
}

}  // namespace
