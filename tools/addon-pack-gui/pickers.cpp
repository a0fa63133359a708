// Folder and file pickers over COM's IFileOpenDialog and the common dialogs.
#include "tools/addon-pack-gui/pickers.h"

#include <algorithm>
#include <stdexcept>

#include "win32/dialog.h"
#include "win32/system_dlls.h"
#include "win32/window_owners.h"
#include <commdlg.h>
#include <shobjidl.h>

namespace addon::gui {
namespace {

// Shows the system's modal pickers and hands the choice back as UTF-8 text, or nullopt when
// nothing was chosen. Program and icon choices share one common-dialog helper, which differs only
// in filter, extension and open or save mode. Folders go through a COM dialog instead, the one
// path here that throws.
constexpr wchar_t kPrograms[] = L"Programs (*.exe)\0*.exe\0";
constexpr wchar_t kIcons[] = L"Icons (*.ico)\0*.ico\0";

std::optional<std::string> PickFile(HWND owner, const std::string& start, bool save, const wchar_t* filter,
                                    const wchar_t* extension) {
  std::wstring file = win32::WideText(start);
  // The buffer carries the starting name in and the chosen path out, so the zeros go after the
  // name; an empty start still leaves 260 * 4 = 1040 characters.
  file.resize(file.size() + MAX_PATH * 4, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrDefExt = extension;
  dialog.Flags = OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST);
  if (!(save ? win32::sys::GetSaveFileNameW(&dialog) : win32::sys::GetOpenFileNameW(&dialog))) return std::nullopt;
  // Reading through c_str() stops at the first null and so drops the unused padding.
  return win32::Utf8Text(file.c_str());
}

}  // namespace

std::optional<std::string> PickFolder(HWND owner, const wchar_t* title) {
  IFileOpenDialog* created = nullptr;
  // COM must already be initialised on the calling thread, or creation fails and this throws.
  if (FAILED(win32::sys::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(&created)))) {
    throw std::runtime_error("the system's folder picker is not available");
  }
  const win32::ComPtr<IFileOpenDialog> dialog(created);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.get()->GetOptions(&options);
  // Added to the dialog's default options; FOS_FORCEFILESYSTEM keeps out virtual folders, which
  // have no path for SIGDN_FILESYSPATH below.
  dialog.get()->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  dialog.get()->SetTitle(title);
  if (FAILED(dialog.get()->Show(owner))) return std::nullopt;  // cancelled
  IShellItem* result = nullptr;
  if (FAILED(dialog.get()->GetResult(&result))) return std::nullopt;
  const win32::ComPtr<IShellItem> item(result);
  PWSTR path = nullptr;
  if (FAILED(item.get()->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
  // The shell allocates the string and leaves freeing it to the caller.
  const win32::CoTaskMemory owned_path(path);
  return win32::Utf8Text(path);
}

std::optional<std::string> PickProgramToSave(HWND owner, const std::string& file) {
  return PickFile(owner, file, true, kPrograms, L"exe");
}

std::optional<std::string> PickProgramToOpen(HWND owner) { return PickFile(owner, "", false, kPrograms, L"exe"); }

std::optional<std::string> PickIconToOpen(HWND owner, const std::string& file) {
  return PickFile(owner, file, false, kIcons, L"ico");
}

}  // namespace addon::gui
