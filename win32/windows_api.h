// <windows.h> for the win32 layer's own .cpp files, and for the Windows tests that set up
// and check through the system what the layer does, set up as the text library below the
// layer sets it up for its converter (text/windows_headers.h).
#pragma once

#include "text/windows_headers.h"

// UTF-16 paths and texts travel as std::u16string; the wide calls take them through this.
#include "text/wide_text.h"
