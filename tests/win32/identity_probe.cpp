// Reads an installer's identity back the way Windows' shell does, for the end-to-end tests:
// the version resource through GetFileVersionInfoW and VerQueryValueW (the language and
// code page from its Translation entry), and the icon through ExtractIconExW, as the colour
// at the middle of its large and its small image. Prints "key=value" lines in UTF-8.
// Usage: identity_probe FILE
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts in two calls: the first, without a buffer, gives the size, the second fills it. The
// length is passed explicitly, so no terminating zero is counted. Empty text returns early because
// WideCharToMultiByte fails on a length of 0.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

void Print(const std::string& key, const std::string& value) {
  std::printf("%s=%s\n", key.c_str(), value.c_str());
}

// Every pointer VerQueryValueW gives points into `info`, which must outlive its use. A missing
// resource is printed as a value and is no failure of the program.
void PrintVersion(const wchar_t* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  std::vector<unsigned char> info(size);
  if (size == 0 || !GetFileVersionInfoW(file, 0, size, info.data())) return Print("version", "none");
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(info.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    char text[64];
    // Each DWORD holds two numbers, the high half first: 0x00010002 gives 1.2.
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", fixed->dwFileVersionMS >> 16,
                  fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                  fixed->dwFileVersionLS & 0xFFFF);
    Print("FileVersionNumbers", text);
  }
  // The length is in bytes here: 4 is one pair of a language and a code page. Only the first pair
  // is used.
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4) {
    return Print("translation", "none");
  }
  const auto* translation = static_cast<const WORD*>(value);
  wchar_t table[32];
  // Language 0x0409 with code page 0x04B0 gives \StringFileInfo\040904b0\, 25 characters and the
  // zero, within the 32.
  swprintf(table, 32, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  for (const wchar_t* key : {L"ProductName", L"ProductVersion", L"CompanyName", L"LegalCopyright",
                             L"FileDescription", L"OriginalFilename", L"FileVersion"}) {
    const std::wstring path = std::wstring(table) + key;
    if (VerQueryValueW(info.data(), path.c_str(), &value, &length) && length > 0) {
      Print(Utf8(key), Utf8(static_cast<const wchar_t*>(value)));
    } else {
      Print(Utf8(key), "(none)");
    }
  }
}

// The colour at the middle of `icon`'s colour bitmap, as RRGGBB.
std::string MiddleColour(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return "no icon info";
  BITMAP bitmap{};
  // An icon without a colour bitmap leaves the sizes at 0, which ends in "no pixels" below.
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = bitmap.bmWidth;
  format.bmiHeader.biHeight = -bitmap.bmHeight;  // top-down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  // At 32 bits a pixel the rows need no padding, so one DWORD is one pixel.
  std::vector<DWORD> pixels(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight);
  HDC screen = GetDC(nullptr);
  const int rows =
      GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // GetIconInfo makes copies of both bitmaps, which the caller has to delete.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (rows == 0 || pixels.empty()) return "no pixels";
  char text[32];
  // For 32x32 the index is 512 + 16 = 528: row 16, column 16. The mask drops the top byte, leaving
  // red, green and blue in that order.
  std::snprintf(text, sizeof text, "%06lX %ldx%ld",
                pixels[pixels.size() / 2 + static_cast<std::size_t>(bitmap.bmWidth) / 2] & 0xFFFFFF,
                bitmap.bmWidth, bitmap.bmHeight);
  return text;
}

void PrintIcon(const wchar_t* file) {
  // Index -1 without arrays asks for the number of icons and extracts none.
  Print("icons", std::to_string(ExtractIconExW(file, -1, nullptr, nullptr, 0)));
  HICON large = nullptr, small = nullptr;
  if (ExtractIconExW(file, 0, &large, &small, 1) == 0 || !large || !small) return Print("icon", "none");
  Print("large", MiddleColour(large));
  Print("small", MiddleColour(small));
  // Extracted icons belong to the caller.
  DestroyIcon(large);
  DestroyIcon(small);
}

}  // namespace

int main() {
  int count = 0;
  // Taken from the wide command line, so a file name outside the ANSI code page arrives unchanged.
  // One LocalFree releases the array and its strings.
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count != 2) {
    std::fprintf(stderr, "usage: identity_probe FILE\n");
    return 2;
  }
  PrintVersion(arguments[1]);
  PrintIcon(arguments[1]);
  LocalFree(arguments);
  return 0;
}
