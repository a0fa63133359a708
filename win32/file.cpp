// Files and folders through the system's wide calls.
#include "win32/file.h"

#include <limits>
#include <utility>
#include <vector>

#include "win32/code_page.h"
#include "win32/error.h"
#include "win32/windows_api.h"
#include <shlobj.h>

namespace win32 {

namespace {

std::string Quoted(const std::u16string& path) { return "\"" + ToUtf8(path) + "\""; }

[[noreturn]] void ThrowFileError(const std::string& what, const std::u16string& path) {
  throw SystemError(what + " " + Quoted(path) + ".", LastError());
}

HANDLE OpenHandle(const std::u16string& path, DWORD access, DWORD share, DWORD disposition, const char* failure) {
  HANDLE handle =
      CreateFileW(WideChars(path), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowFileError(failure, path);
  return handle;
}

}  // namespace

File::HandleTraits::Handle File::HandleTraits::Invalid() noexcept { return INVALID_HANDLE_VALUE; }

void File::HandleTraits::Close(Handle handle) noexcept { CloseHandle(handle); }

File::File(void* handle, std::u16string path) : handle_(handle), path_(std::move(path)) {}

File File::OpenShared(const std::u16string& path) {
  return File(OpenHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                         "Cannot open file"),
              path);
}

File File::CreateNew(const std::u16string& path) {
  return File(OpenHandle(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, "Cannot create file"), path);
}

std::uint64_t File::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_.get(), &size)) ThrowFileError("Cannot get the size of file", path_);
  return static_cast<std::uint64_t>(size.QuadPart);
}

void File::Seek(std::uint64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_.get(), position, nullptr, FILE_BEGIN)) ThrowFileError("Cannot seek in file", path_);
}

std::size_t File::Read(void* buffer, std::size_t count) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, std::numeric_limits<DWORD>::max()));
  DWORD got = 0;
  if (!ReadFile(handle_.get(), buffer, wanted, &got, nullptr)) ThrowFileError("Cannot read file", path_);
  return got;
}

void File::WriteAll(const void* data, std::size_t count) {
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    if (!WriteFile(handle_.get(), bytes, wanted, &written, nullptr)) ThrowFileError("Cannot write file", path_);
    // A write that stores fewer bytes than asked without failing means the disk is full.
    if (written < wanted) throw SystemError("Cannot write file " + Quoted(path_) + ".", ERROR_DISK_FULL);
    bytes += written;
    count -= written;
  }
}

void File::Flush() {
  if (!FlushFileBuffers(handle_.get())) ThrowFileError("Cannot flush file", path_);
}

void File::Close() {
  if (!handle_.valid()) return;
  if (!CloseHandle(handle_.Release())) ThrowFileError("Cannot close file", path_);
}

bool File::is_open() const { return handle_.valid(); }

const std::u16string& File::path() const { return path_; }

bool IsFile(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(WideChars(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(WideChars(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateFolder(const std::u16string& path) { return CreateDirectoryW(WideChars(path), nullptr) != 0; }

std::u16string FullPathName(const std::u16string& path) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length =
        GetFullPathNameW(WideChars(path), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) ThrowFileError("Cannot get the full path of", path);
    // A result that does not fit comes back as the size it needs, terminating zero included.
    if (length < buffer.size()) return std::u16string(AsUtf16(buffer.data(), length));
    buffer.resize(length);
  }
}

void ReplaceFile(const std::u16string& from, const std::u16string& to) {
  if (!MoveFileExW(WideChars(from), WideChars(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw SystemError("Cannot move file " + Quoted(from) + " to " + Quoted(to) + ".", LastError());
  }
}

bool RemoveFile(const std::u16string& path) { return DeleteFileW(WideChars(path)) != 0; }

std::vector<std::u16string> FilesIn(const std::u16string& folder, std::u16string_view pattern) {
  std::u16string query = folder;
  if (!query.empty() && query.back() != u'\\') query += u'\\';
  query += pattern;
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(WideChars(query), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      names.emplace_back(AsUtf16(found.cFileName, wcslen(found.cFileName)));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string ModuleFileName() {
  char buffer[261] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  return std::string(buffer, std::min<DWORD>(length, sizeof buffer - 1));
}

std::u16string ModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path that does not fit is cut to the buffer and reported as its whole length.
    if (length < buffer.size()) return std::u16string(AsUtf16(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string TempPath() {
  char buffer[MAX_PATH] = {};
  const DWORD length = GetTempPathA(MAX_PATH, buffer);
  // A result of MAX_PATH or more is the size the path would need: nothing usable was written.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::string(buffer, length);
}

std::u16string PersonalFolderFromShell() {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return std::u16string(AsUtf16(buffer, wcslen(buffer)));
}

}  // namespace win32
