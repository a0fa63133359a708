// The window's remembered values: the last form used for each add-on folder, kept as a
// small INI text, a section per folder:
//   [C:\Users\me\clip-saver]
//   name=clip saver
//   codepage=1252
// The text is UTF-8: the names are Unicode, the portable code holds them as UTF-8, and the
// file is read and written here rather than by the system's profile calls (which read a
// file without a byte-order mark in the ANSI code page). A damaged text loses what cannot be
// read and nothing else; reading it never fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/addon-pack-gui/pack_form.h"

namespace addon::gui {

// The most folders remembered; the least recently used one is forgotten first.
inline constexpr std::size_t kMaxRememberedFolders = 50;

class RememberedForms {
 public:
  // Whatever `ini` holds that can be read: sections with a folder, values of known keys
  // whose value fits (a level 0-9, a supported code page), in the order of the text.
  static RememberedForms Parse(std::string_view ini);
  std::string Text() const;

  // The form last used for `folder`: Windows paths, so case and trailing separators do not
  // matter.
  std::optional<PackForm> Find(std::string_view folder) const;
  // Puts `form` first, in place of what was there for its folder.
  void Remember(const PackForm& form);
  // A build of `form` has ended: the form is remembered, but its output only when the build
  // wrote it; otherwise the output remembered for the folder before stays (none when there
  // was none), so a failed output is never proposed again.
  void RememberBuilt(PackForm form, bool written);

  const std::vector<PackForm>& forms() const { return forms_; }

 private:
  std::vector<PackForm> forms_;  // most recently used first
};

}  // namespace addon::gui
