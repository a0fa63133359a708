// System error texts, the last-chance box's text, locale text helpers, libraries and COM.
#include <gtest/gtest.h>

#include <cstring>

#include <cstdint>
#include <string>

#include "win32/com.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/library.h"
#include "win32/text.h"
#include "win32/ui.h"
#include "win32/windows_api.h"

#include <objbase.h>

namespace {

// Checks the win32 helpers against the live system, so most expected values are either fixed
// Windows facts or come from a direct API call beside the helper. The tests touch state of the
// thread and the process: the last error, the loaded modules and the COM apartment. The COM test
// therefore pairs each initialisation with an uninitialisation. ProgramFileName keeps what follows
// the last backslash of the module path; with no backslash, npos + 1 wraps to 0 and the whole path
// stays.
std::string ProgramFileName() {
  const std::string path = win32::ModuleFileName();
  return path.substr(path.find_last_of('\\') + 1);
}

TEST(SystemErrorTest, TextIsTrimmed) {
  for (const std::uint32_t code : {2u, 3u, 5u, 80u, 112u}) {
    const std::string text = win32::SystemErrorText(code);
    // Stops the test here on an empty text, because back() below is undefined on an empty string.
    ASSERT_FALSE(text.empty()) << code;
    const char last = text.back();
    EXPECT_TRUE(last != '.' && last != '\r' && last != '\n' && last != ' ') << code << ": " << text;
  }
  // Two codes must differ, or one fixed text for every code would pass the loop above.
  EXPECT_NE(win32::SystemErrorText(2), win32::SystemErrorText(5));
}

TEST(SystemErrorTest, MessageCarriesTheSystemText) {
  const win32::SystemError error("Cannot open file \"x\".", 2);
  EXPECT_EQ(std::string(error.what()), "Cannot open file \"x\". " + win32::SystemErrorText(2));
  EXPECT_EQ(error.code(), 2u);
}

TEST(SystemErrorTest, LastErrorIsTheThreadsError) {
  // The last error belongs to the thread and any API call may overwrite it, so nothing may come
  // between these two lines.
  SetLastError(1234);
  EXPECT_EQ(win32::LastError(), 1234u);
}

TEST(LastChanceTextTest, Table) {
  const std::string module = ProgramFileName();
  struct {
    const char* label;
    const char* class_name;
    const char* message;
    // Held as an integer and cast to a pointer only for the call; 0xAB must come out as eight
    // digits, 000000AB.
    std::uintptr_t address;
    std::string expected;
  } const cases[] = {
      {"full stop added", "ERegistryException", "Invalid data type for 'InstallLocation'", 0x0040A0B6,
       "Exception ERegistryException in module " + module +
           " at 0040A0B6.\r\nInvalid data type for 'InstallLocation'.\r\n"},
      {"full stop kept single", "ERegistryException", "Failed to get data for 'Personal'.", 0x7FFE1234,
       "Exception ERegistryException in module " + module +
           " at 7FFE1234.\r\nFailed to get data for 'Personal'.\r\n"},
      {"null address, short hex padded", "EAccessViolation", "x", 0xAB,
       "Exception EAccessViolation in module " + module + " at 000000AB.\r\nx.\r\n"},
      {"empty message", "Exception", "", 0, "Exception Exception in module " + module + " at 00000000.\r\n.\r\n"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(win32::LastChanceText(row.class_name, row.message, reinterpret_cast<const void*>(row.address)),
              row.expected)
        << row.label;
  }
}

TEST(TextTest, UpperCaseChar) {
  struct {
    const char* label;
    char in;
    char out;
  } const cases[] = {
      {"lower-case letter", 'a', 'A'}, {"last letter", 'z', 'Z'},   {"upper-case letter", 'A', 'A'},
      {"digit", '1', '1'},             {"blank", ' ', ' '},         {"zero byte", '\0', '\0'},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(win32::UpperCaseChar(row.in), row.out) << row.label;
  }
  // The ANSI code page is a setting of the machine, and the same bytes are other characters
  // elsewhere. In 1252 the capital lies 0x20 lower: 0xE9 becomes 0xC9.
  if (GetACP() == 1252) {
    EXPECT_EQ(win32::UpperCaseChar('\xe9'), '\xc9') << "e acute in code page 1252";
    EXPECT_EQ(win32::UpperCaseChar('\xfc'), '\xdc') << "u umlaut in code page 1252";
  }
}

TEST(TextTest, LocaleInfo) {
  // A language identifier has the primary language in its low ten bits and the sublanguage above:
  // 0x0409 is 1 << 10 | 9, 0x0407 is 1 << 10 | 7.
  constexpr std::uint32_t kEnglishUnitedStates = 0x0409;
  constexpr std::uint32_t kGermanGermany = 0x0407;
  struct {
    const char* label;
    std::uint32_t locale;
    std::uint32_t item;
    std::string expected;
  } const cases[] = {
      {"US abbreviation", kEnglishUnitedStates, win32::kLocaleAbbrevCountryName, "USA"},
      {"US English name", kEnglishUnitedStates, win32::kLocaleEnglishCountryName, "United States"},
      {"Germany abbreviation", kGermanGermany, win32::kLocaleAbbrevCountryName, "DEU"},
      {"Germany English name", kGermanGermany, win32::kLocaleEnglishCountryName, "Germany"},
      {"unknown item gives an empty text", kEnglishUnitedStates, 0x7FFF, ""},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(win32::LocaleInfo(row.locale, row.item), row.expected) << row.label;
  }
  EXPECT_EQ(win32::ThreadLocale(), static_cast<std::uint32_t>(GetThreadLocale()));
}

TEST(LibraryTest, FindsExportsByName) {
  win32::Library library = win32::Library::Load(u"kernel32.dll");
  ASSERT_TRUE(library.loaded());
  // An export table holds no signatures, so the type given here must match the real function by
  // hand.
  auto* current_process_id = library.Find<DWORD __stdcall()>("GetCurrentProcessId");
  ASSERT_NE(current_process_id, nullptr);
  EXPECT_EQ(current_process_id(), GetCurrentProcessId());
  EXPECT_EQ(library.Find<void __stdcall()>("NoSuchExport"), nullptr);
}

TEST(LibraryTest, LoadFromSystemTakesOnlyTheSystemFolder) {
  const win32::Library shell32 = win32::Library::LoadFromSystem(u"shell32.dll");
  EXPECT_TRUE(shell32.loaded());
  EXPECT_NE(shell32.Find<void __stdcall()>("SHGetFolderPathW"), nullptr);
  EXPECT_FALSE(win32::Library::LoadFromSystem(u"no-such-library.dll").loaded());
}

TEST(LibraryTest, FailedLoadFindsNothing) {
  // The folder is not expected to exist, so the load fails, and Find must then cope with an owner
  // that holds no module.
  win32::Library library = win32::Library::Load(win32::TempPath() + u"no such folder\\LogFile.dll");
  EXPECT_FALSE(library.loaded());
  EXPECT_EQ(library.Find<void __stdcall()>("1"), nullptr);
}

TEST(LibraryTest, ReleasedWhenItsOwnerGoes) {
  // A system DLL that nothing else in this process holds: once its owner goes, it is unloaded.
  const char* name = nullptr;
  for (const char* candidate : {"hid.dll", "cabinet.dll", "mpr.dll", "netapi32.dll"}) {
    // GetModuleHandleA adds no reference, so this probe does not itself keep a DLL loaded and
    // spoil the last check.
    if (GetModuleHandleA(candidate) == nullptr) {
      name = candidate;
      break;
    }
  }
  ASSERT_NE(name, nullptr) << "every candidate DLL is already loaded";
  {
    // The candidate names are plain ASCII, so widening char by char gives correct UTF-16.
    win32::Library library = win32::Library::Load(std::u16string(name, name + std::strlen(name)));
    ASSERT_TRUE(library.loaded()) << name;
    win32::Library moved = std::move(library);
    EXPECT_FALSE(library.loaded()) << name;
    EXPECT_TRUE(moved.loaded()) << name;
    // The move must hand over the reference, not drop it, so the module is still mapped here.
    EXPECT_NE(GetModuleHandleA(name), nullptr) << name;
  }
  EXPECT_EQ(GetModuleHandleA(name), nullptr) << name;
}

TEST(ComTest, InitializeOpensTheApartmentAndUninitializeClosesIt) {
  win32::ComInitialize();
  // A second initialisation on the same thread reports that COM is already there.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  win32::ComUninitialize();
  // After the matching uninitialisation, it is new again.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

}  // namespace
