// The system's code page conversions, on UTF-16 as std::u16string (text/system_code_page.h,
// below the text library), and nothing of Unicode's own encodings (text/text.h has those).
// Also the system's case-insensitive comparison of names and the console's code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/system_code_page.h"

namespace win32 {

// CompareStringOrdinal ignoring case: how the file system matches names.
bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b);

// While it lives, the console (when there is one) shows output as UTF-8; its code page
// is given back afterwards.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  unsigned previous_;
};

}  // namespace win32
