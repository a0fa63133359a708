// Files and folders: an owned file handle, and the path and folder queries the installer needs.
// Paths are UTF-16 and go to the system's wide calls, so any name Windows can hold works,
// whatever the ANSI code page. Error messages name paths in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win32/scoped_handle.h"

namespace win32 {

class File {   // owns a HANDLE; move-only; closes in destructor
 public:
  // Existing file, read-only, shared for read+write (+delete) with other openers. Throws SystemError:
  // "Cannot open file \"<path>\". <system text>"
  static File OpenShared(const std::u16string& path);
  // A new file for exclusive read/write (CREATE_NEW; fails if it exists), marked for
  // deletion through its handle (FileDispositionInfo): the system
  // removes the file when its handle closes, also when the process is killed, until
  // KeepOnClose(). So a file made this way can never outlive a run that did not finish it.
  // Throws SystemError: "Cannot create file \"<path>\". <system text>"
  // Where the system can take back FILE_FLAG_DELETE_ON_CLOSE (FileDispositionInfoEx,
  // Windows 10 1607 and later) the file is created with that flag, so it is never without
  // a mark; elsewhere (older Windows, Wine) it is marked right after CREATE_NEW, and a
  // process killed in between leaves it, empty.
  static File CreateNewDeletedOnClose(const std::u16string& path);

  // Clears the deletion mark of CreateNewDeletedOnClose: the file stays when closed.
  void KeepOnClose();
  // Sets the deletion mark again, or, when the system refuses that, closes the file and
  // deletes it by its path (the file is this handle's own: it was opened exclusively).
  // Either way the file is gone once the handle closes. Never throws.
  void DropOnClose() noexcept;
  // Moves the open file to `full_path` (a full path, on the same volume), replacing a file
  // there (FileRenameInfo with ReplaceIfExists). Throws SystemError naming both paths.
  void MoveOver(const std::u16string& full_path);
  // Keeps a file of CreateNewDeletedOnClose under `full_path`, as MoveOver moves it: the
  // deletion mark is cleared for the move (a file moved with its mark on would take the
  // replaced file's name with it when closed) and set again when the move fails, so a file
  // that could not be moved still vanishes with its handle. Throws MoveOver's SystemError.
  void MoveOverAndKeep(const std::u16string& full_path);

  std::uint64_t Size() const;                                  // throws SystemError on failure
  void Seek(std::uint64_t offset);                             // from the start; throws SystemError on failure
  std::size_t Read(void* buffer, std::size_t count);          // returns bytes read (0 at end); throws SystemError on failure
  void WriteAll(const void* data, std::size_t count);          // throws SystemError when the write fails or stores fewer bytes (full disk)
  void Flush();                                                // throws SystemError on failure
  void Close();   // explicit close that throws on failure (for callers that must know); destructor closes silently
  bool is_open() const;
  const std::u16string& path() const;

 private:
  struct HandleTraits {  // a HANDLE; INVALID_HANDLE_VALUE when closed or moved from
    using Handle = void*;
    static Handle Invalid() noexcept;
    static void Close(Handle handle) noexcept;
  };

  File(void* handle, std::u16string path);
  ScopedHandle<HandleTraits> handle_;
  std::u16string path_;
};

bool IsFile(const std::u16string& path);     // exists and is not a folder (GetFileAttributesW)
bool IsFolder(const std::u16string& path);   // GetFileAttributesW succeeds and has FILE_ATTRIBUTE_DIRECTORY
// GetFileAttributesW succeeds and has FILE_ATTRIBUTE_REPARSE_POINT: a symbolic link, a
// junction or a mount point (Wine shows a Unix symbolic link to a folder so).
bool IsLink(const std::u16string& path);
// GetFileAttributesW succeeds and has FILE_ATTRIBUTE_READONLY.
bool IsReadOnly(const std::u16string& path);
bool CreateFolder(const std::u16string& path);  // CreateDirectoryW, default security; true on success
// GetFullPathNameW, whatever the length (throws SystemError on failure).
std::u16string FullPathName(const std::u16string& path);

std::string ModuleFileName();      // GetModuleFileNameA(nullptr, buf, 261): the program's own path, as the ANSI calls name it
std::u16string ModulePath();       // GetModuleFileNameW, whole at any length: the program's own path

// GetTempPathW: the temporary folder with its trailing "\" as the system gives it, whole at
// any length; "" when the call fails.
std::u16string TempPath();

// GetShortPathNameW: the 8.3 form of an existing file or folder's path, which names it in
// ASCII; nullopt when there is none (the volume keeps no short names) or the call fails.
std::optional<std::u16string> ShortPathName(const std::u16string& path);

std::u16string PersonalFolderFromShell();  // SHGetFolderPathW(CSIDL_PERSONAL); "" on failure

// Whether a write to standard output that just failed with `error_number` (errno) failed
// because it is a pipe whose reader went away: Windows says ERROR_NO_DATA or
// ERROR_BROKEN_PIPE, which msvcrt turns into EINVAL (or EPIPE).
bool WriteFailedOnClosedPipe(int error_number);

}  // namespace win32
