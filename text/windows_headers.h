// <windows.h> as this project's libraries take it, set up in one place: for the text
// library's converter here, and for the win32 layer above it through win32/windows_api.h.
// Windows only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
