// Scoped owners of what the windows hold besides handles: COM initialisation and interface
// pointers, memory COM and the system hand out, GDI objects (fonts), icons loaded from files
// and global memory (the clipboard's),
// each released when its owner goes, as ScopedHandle closes handles.
#pragma once

#include "win32/scoped_handle.h"
#include "win32/system_dlls.h"
#include "win32/windows_api.h"

namespace win32 {

// The traits of a pointer-like handle, null when there is none, given back by `Free`.
template <class H, auto Free>
struct FreedBy {
  using Handle = H;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle handle) noexcept { Free(handle); }
};

// GlobalAlloc's memory; Release() once SetClipboardData has taken it.
using GlobalMemory = ScopedHandle<FreedBy<HGLOBAL, GlobalFree>>;
// Memory a system call allocated with LocalAlloc for its caller (CommandLineToArgvW's).
using LocalMemory = ScopedHandle<FreedBy<HLOCAL, LocalFree>>;
// A font, pen or brush made by the program (never a stock object).
using GdiObject = ScopedHandle<FreedBy<HGDIOBJ, DeleteObject>>;
// An icon the program loaded from a file (LoadImageW with LR_LOADFROMFILE, never LR_SHARED).
using Icon = ScopedHandle<FreedBy<HICON, DestroyIcon>>;
// Memory a COM call allocated for its caller (a path from SHGetKnownFolderPath, say).
using CoTaskMemory = ScopedHandle<FreedBy<void*, sys::CoTaskMemFree>>;

template <class Interface>
struct ComTraits {
  using Handle = Interface*;
  static Handle Invalid() noexcept { return nullptr; }
  static void Close(Handle pointer) noexcept { pointer->Release(); }
};
// One reference to a COM object, released when its owner goes.
template <class Interface>
using ComPtr = ScopedHandle<ComTraits<Interface>>;

// COM on the calling thread, apartment-threaded, while it lives. CoUninitialize is called
// only when the initialisation succeeded, as COM counts them.
class ComApartment {
 public:
  ComApartment() : initialized_(SUCCEEDED(sys::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (initialized_) sys::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialized_;
};

}  // namespace win32
