// The packer on Windows: names compared as the file system compares them, '\' and '/'
// between levels, the stub beside the program, and msvcrt's own calls on standard error.
#include "tools/addon-pack/platform.h"

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "text/text.h"
#include "text/wide_text.h"
#include "win32/code_page.h"
#include "win32/file.h"

namespace addon::pack {

bool NamesIgnoreCase() { return true; }

bool BackslashSeparates() { return true; }

bool SameNameOnThisSystem(const std::filesystem::path& a, const std::filesystem::path& b) {
  return win32::EqualIgnoringCase(addon::Utf16(a.native()), addon::Utf16(b.native()));
}

std::filesystem::path InstalledStubFolder(const std::filesystem::path& program) { return program.parent_path(); }

bool ReaderWentAway(int error_number) { return win32::WriteFailedOnClosedPipe(error_number); }

void WriteToStderr(const char* text) { _write(2, text, static_cast<unsigned>(std::strlen(text))); }

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void RemoveFileNow(const wchar_t* path) { _wunlink(path); }

std::string QuotedForShell(const std::string& path) { return "\"" + path + "\""; }

int RunShellCommand(const std::string& command_line) {
  std::fflush(nullptr);  // the packer's output so far goes before the command's
  // cmd.exe /c takes off a first and a last double quote: these, so the command's own stay.
  const std::u16string wide = EncodeUtf16(*DecodeUtf8("\"" + command_line + "\""));
  const int code = _wsystem(addon::WideChars(wide));
  if (code == -1) throw std::runtime_error("cannot run --sign-command through cmd.exe");
  return code;
}

}  // namespace addon::pack
