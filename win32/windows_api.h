// The one place <windows.h> comes in: for the win32 layer's own .cpp files, and for the
// Windows tests that set up and check through the system what the layer does. (Below the
// layer, the text library's text/system_code_page_windows.cpp takes it the same way.)
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// UTF-16 paths and texts travel as std::u16string; the wide calls take them through this.
#include "text/wide_text.h"
