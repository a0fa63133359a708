// The system's comparison of names ignoring case, and the console's code page.
#include "win32/code_page.h"

#include "win32/windows_api.h"

namespace win32 {
namespace {

int Length(std::size_t size) { return static_cast<int>(size); }

}  // namespace

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return CompareStringOrdinal(addon::Wide(a).data(), Length(a.size()), addon::Wide(b).data(), Length(b.size()),
                              TRUE) == CSTR_EQUAL;
}

Utf8Console::Utf8Console() : previous_(GetConsoleOutputCP()) {
  if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
  if (previous_ != 0) SetConsoleOutputCP(previous_);
}

}  // namespace win32
