// MakeDisplayName and GetLocaleText: the texts the install report hands to the host's log library.
#include "report/report_install.h"
#include "win32/text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace addon {
namespace {

// Add-ons of this kind are shown to the host as ads.
constexpr std::string_view kAdKind = "element";
constexpr std::string_view kKindWord = "element";
constexpr std::string_view kAdWord = "ad";

std::string UpperCaseFirst(std::string name) {
  if (!name.empty()) name[0] = win32::UpperCaseChar(name[0]);
  return name;
}

// Each search resumes behind the text just inserted, so an inserted word is never matched.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string MakeDisplayName(const AddonInfo& addon) {
  const std::string display_name = UpperCaseFirst(addon.Name);
  if (addon.Kind != kAdKind) return display_name;
  return ReplaceAll(display_name, kKindWord, kAdWord);
}

std::string GetLocaleText() {
  try {
    const std::uint32_t locale = win32::ThreadLocale();
    const std::string abbreviated = win32::LocaleInfo(locale, win32::kLocaleAbbrevCountryName);
    const std::string english = win32::LocaleInfo(locale, win32::kLocaleEnglishCountryName);
    return abbreviated + "(" + english + ")";
  } catch (...) {
    // The locale only decorates the report; without it the report still goes out.
    return {};
  }
}

}  // namespace addon
