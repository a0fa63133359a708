// Folder and file pickers over COM's IFileOpenDialog and the common dialogs.
#include "tools/addon-pack-gui/pickers.h"

#include <algorithm>
#include <stdexcept>

#include "win32/dialog.h"
#include <commdlg.h>
#include <shobjidl.h>

namespace addon::gui {
namespace {

// A COM interface pointer, released when it goes.
template <class T>
struct ComRef {
  T* p = nullptr;
  ~ComRef() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

constexpr wchar_t kPrograms[] = L"Programs (*.exe)\0*.exe\0";

std::optional<std::string> PickProgram(HWND owner, const std::string& start, bool save) {
  std::wstring file = win32::WideText(start);
  file.resize(file.size() + MAX_PATH * 4, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kPrograms;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrDefExt = L"exe";
  dialog.Flags = OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST);
  if (!(save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))) return std::nullopt;
  return win32::Utf8Text(file.c_str());
}

}  // namespace

std::optional<std::string> PickFolder(HWND owner, const wchar_t* title) {
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(&dialog.p)))) {
    throw std::runtime_error("the system's folder picker is not available");
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  dialog->SetTitle(title);
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled
  ComRef<IShellItem> item;
  PWSTR path = nullptr;
  std::optional<std::string> folder;
  if (SUCCEEDED(dialog->GetResult(&item.p)) && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
    folder = win32::Utf8Text(path);
  }
  CoTaskMemFree(path);
  return folder;
}

std::optional<std::string> PickProgramToSave(HWND owner, const std::string& file) {
  return PickProgram(owner, file, true);
}

std::optional<std::string> PickProgramToOpen(HWND owner) { return PickProgram(owner, "", false); }

}  // namespace addon::gui
