// Files and folders through the system's wide calls.
#include "win32/file.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "text/text.h"
#include "win32/error.h"
#include "win32/library.h"
#include "win32/windows_api.h"
#include <shlobj.h>

namespace win32 {

namespace {


[[noreturn]] void ThrowFileError(const std::string& what, const std::u16string& path) {
  throw SystemError(what + " " + addon::QuotedUtf8(path) + ".", LastError());
}

HANDLE OpenHandle(const std::u16string& path, DWORD access, DWORD share, DWORD disposition, const char* failure,
                  DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  HANDLE handle = CreateFileW(addon::WideChars(path), access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowFileError(failure, path);
  return handle;
}

bool SetDeletionMark(HANDLE handle, bool marked) {
  FILE_DISPOSITION_INFO info{static_cast<BOOLEAN>(marked)};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info) != 0;
}

// Takes back FILE_FLAG_DELETE_ON_CLOSE (the ON_CLOSE flag with DELETE clear), leaving the
// deletion mark as it is. Windows 10 1607 and later, so the headers declare it only for
// programs that require that version; refused elsewhere.
bool ClearDeleteOnCloseFlag(HANDLE handle) {
  constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  constexpr DWORD kOnClose = 0x00000008;  // FILE_DISPOSITION_FLAG_ON_CLOSE
  DWORD flags = kOnClose;                 // FILE_DISPOSITION_INFO_EX: its Flags alone
  return SetFileInformationByHandle(handle, kFileDispositionInfoEx, &flags, sizeof flags) != 0;
}

// Whether this system takes back FILE_FLAG_DELETE_ON_CLOSE, learnt from the first file made
// with it: where it does not, every later file is made the older way at once.
std::atomic<bool> delete_on_close_flag_refused{false};

constexpr DWORD kReadWriteDelete = GENERIC_READ | GENERIC_WRITE | DELETE;

}  // namespace

File::HandleTraits::Handle File::HandleTraits::Invalid() noexcept { return INVALID_HANDLE_VALUE; }

void File::HandleTraits::Close(Handle handle) noexcept { CloseHandle(handle); }

File::File(void* handle, std::u16string path) : handle_(handle), path_(std::move(path)) {}

File File::OpenShared(const std::u16string& path) {
  return File(OpenHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                         "Cannot open file"),
              path);
}

File File::CreateNewDeletedOnClose(const std::u16string& path) {
  if (!delete_on_close_flag_refused) {
    // Marked by the flag from its first moment, then by the mark too, then by the mark alone,
    // which KeepOnClose can clear.
    File file(OpenHandle(path, kReadWriteDelete, 0, CREATE_NEW, "Cannot create file",
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE),
              path);
    if (!SetDeletionMark(file.handle_.get(), true))
      throw SystemError("Cannot create file " + addon::QuotedUtf8(path) + ".", LastError());  // the flag deletes it
    if (ClearDeleteOnCloseFlag(file.handle_.get())) return file;
    delete_on_close_flag_refused = true;
    file.handle_.Reset();  // the flag deletes it, so the name is free again
  }
  File file(OpenHandle(path, kReadWriteDelete, 0, CREATE_NEW, "Cannot create file"), path);
  if (!SetDeletionMark(file.handle_.get(), true)) {
    const std::uint32_t error = LastError();
    // The file is this call's own: CREATE_NEW made it a moment ago.
    file.handle_.Reset();
    DeleteFileW(addon::WideChars(path));
    throw SystemError("Cannot create file " + addon::QuotedUtf8(path) + ".", error);
  }
  return file;
}

void File::KeepOnClose() {
  if (!SetDeletionMark(handle_.get(), false)) ThrowFileError("Cannot keep file", path_);
}

void File::DropOnClose() noexcept {
  if (!handle_.valid() || SetDeletionMark(handle_.get(), true)) return;
  handle_.Reset();
  DeleteFileW(addon::WideChars(path_));
}

void File::MoveOverAndKeep(const std::u16string& full_path) {
  KeepOnClose();
  try {
    MoveOver(full_path);
  } catch (...) {
    DropOnClose();
    throw;
  }
}

void File::MoveOver(const std::u16string& full_path) {
  // FILE_RENAME_INFO ends in the name; the system reads it up to FileNameLength, and some
  // versions up to a terminating zero, so both are given. The path must be full: a bare
  // name is taken relative to the current folder by Wine, to the file's own by Windows.
  const std::size_t name_bytes = full_path.size() * sizeof(char16_t);
  std::vector<std::uint8_t> buffer(offsetof(FILE_RENAME_INFO, FileName) + name_bytes + sizeof(char16_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, full_path.data(), name_bytes);
  if (!SetFileInformationByHandle(handle_.get(), FileRenameInfo, info, static_cast<DWORD>(buffer.size())))
    throw SystemError("Cannot move file " + addon::QuotedUtf8(path_) + " to " + addon::QuotedUtf8(full_path) + ".", LastError());
  path_ = full_path;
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
    if (written < wanted) throw SystemError("Cannot write file " + addon::QuotedUtf8(path_) + ".", ERROR_DISK_FULL);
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
  const DWORD attributes = GetFileAttributesW(addon::WideChars(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

bool HasAttribute(const std::u16string& path, DWORD attribute) {
  const DWORD attributes = GetFileAttributesW(addon::WideChars(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute) != 0;
}

}  // namespace

bool IsFolder(const std::u16string& path) { return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY); }

bool IsLink(const std::u16string& path) { return HasAttribute(path, FILE_ATTRIBUTE_REPARSE_POINT); }

bool IsReadOnly(const std::u16string& path) { return HasAttribute(path, FILE_ATTRIBUTE_READONLY); }

bool CreateFolder(const std::u16string& path) { return CreateDirectoryW(addon::WideChars(path), nullptr) != 0; }

std::u16string FullPathName(const std::u16string& path) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length =
        GetFullPathNameW(addon::WideChars(path), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) ThrowFileError("Cannot get the full path of", path);
    // A result that does not fit comes back as the size it needs, terminating zero included.
    if (length < buffer.size()) return std::u16string(addon::Utf16({buffer.data(), length}));
    buffer.resize(length);
  }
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
    if (length < buffer.size()) return std::u16string(addon::Utf16({buffer.data(), length}));
    buffer.resize(buffer.size() * 2);
  }
}

std::u16string TempPath() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    // A result that does not fit comes back as the size it needs, terminating zero included.
    if (length < buffer.size()) return std::u16string(addon::Utf16({buffer.data(), length}));
    buffer.resize(length);
  }
}

std::optional<std::u16string> ShortPathName(const std::u16string& path) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetShortPathNameW(addon::WideChars(path), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    // A result that does not fit comes back as the size it needs, terminating zero included.
    if (length < buffer.size()) return std::u16string(addon::Utf16({buffer.data(), length}));
    buffer.resize(length);
  }
}

std::u16string PersonalFolderFromShell() {
  // shell32 is loaded only here, from the system folder: as a static import it (and what it
  // imports in turn) would be looked for beside the program before main() runs.
  using SHGetFolderPathWFn = HRESULT WINAPI(HWND owner, int folder, HANDLE token, DWORD flags, wchar_t* path);
  const Library shell32 = Library::LoadFromSystem(u"shell32.dll");
  auto* get_folder_path = shell32.Find<SHGetFolderPathWFn>("SHGetFolderPathW");
  if (get_folder_path == nullptr) return {};
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(get_folder_path(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return std::u16string(addon::Utf16({buffer, wcslen(buffer)}));
}

bool WriteFailedOnClosedPipe(int error_number) {
  const DWORD error = GetLastError();
  if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) return true;
  return (error_number == EINVAL || error_number == EPIPE) &&
         GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE;
}

}  // namespace win32
