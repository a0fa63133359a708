// Files and folders through the system's ANSI calls.
#include "win32/file.h"

#include <limits>
#include <utility>
#include <vector>

#include "win32/error.h"
#include "win32/windows_api.h"
#include <shlobj.h>

namespace win32 {

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path) {
  throw SystemError(what + " " + Quoted(path) + ".", LastError());
}

HANDLE OpenHandle(const std::string& path, DWORD access, DWORD share, DWORD disposition, const char* failure) {
  HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowFileError(failure, path);
  return handle;
}

}  // namespace

File::HandleTraits::Handle File::HandleTraits::Invalid() noexcept { return INVALID_HANDLE_VALUE; }

void File::HandleTraits::Close(Handle handle) noexcept { CloseHandle(handle); }

File::File(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

File File::OpenShared(const std::string& path) {
  return File(OpenHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                         "Cannot open file"),
              path);
}

File File::CreateNew(const std::string& path) {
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

const std::string& File::path() const { return path_; }

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

std::string FullPathName(const std::string& path) {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) ThrowFileError("Cannot get the full path of", path);
    // A result that does not fit comes back as the size it needs, terminating zero included.
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length);
  }
}

void ReplaceFile(const std::string& from, const std::string& to) {
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw SystemError("Cannot move file " + Quoted(from) + " to " + Quoted(to) + ".", LastError());
  }
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

std::string ModuleFileName() {
  char buffer[261] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  return std::string(buffer, std::min<DWORD>(length, sizeof buffer - 1));
}

std::string TempPath() {
  char buffer[MAX_PATH] = {};
  const DWORD length = GetTempPathA(MAX_PATH, buffer);
  // A result of MAX_PATH or more is the size the path would need: nothing usable was written.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::string(buffer, length);
}

std::string PersonalFolderFromShell() {
  char buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return buffer;
}

}  // namespace win32
