// Registry keys and the string-value rule, against values this test writes under its own key.
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "win32/code_page.h"
#include "win32/windows_api.h"

namespace {

using win32::RegistryRoot;
using win32::RegKey;

constexpr const char* kTestsRoot = "Software\\AddonInstallerTests";

// A key of this test's own below HKCU, removed with everything in it afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::string(kTestsRoot) + "\\" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                              nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    if (key_ != nullptr) RegCloseKey(key_);
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, kTestsRoot);  // only succeeds once no other run's key is left
  }
  void SetValue(const char* name, DWORD type, const std::string& bytes) {
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS)
        << name;
  }

  std::string path_;
  HKEY key_ = nullptr;
};

struct ValueCase {
  const char* label;
  DWORD type;
  std::string stored;         // the value's bytes exactly, terminating zero included when wanted
  bool store;                 // false: the value is absent
  std::string expected_text;  // when no error is expected
  const char* expected_error; // the error's message, or nullptr
};

const ValueCase kValueCases[] = {
    {"absent value", REG_SZ, "", false, "", nullptr},
    {"REG_SZ of size 0", REG_SZ, std::string(), true, "", nullptr},
    {"REG_BINARY of size 0 is empty, not a wrong type", REG_BINARY, std::string(), true, "", nullptr},
    {"REG_SZ holding only its zero", REG_SZ, std::string("\0", 1), true, "", nullptr},
    {"REG_SZ", REG_SZ, std::string("C:\\Apps\\Host\\\0", 14), true, "C:\\Apps\\Host\\", nullptr},
    {"REG_EXPAND_SZ is not expanded", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 10), true, "%TEMP%\\x", nullptr},
    {"string without its terminating zero is taken whole", REG_SZ, "abc", true, "abc", nullptr},
    {"embedded zero ends the text", REG_SZ, std::string("ab\0cd\0", 6), true, "ab", nullptr},
    {"8-bit characters pass unchanged", REG_SZ, std::string("Dok\xfcmente\0", 10), true, "Dok\xfcmente", nullptr},
    {"REG_DWORD", REG_DWORD, std::string("\x01\x00\x00\x00", 4), true, "", "Invalid data type for 'X'"},
    {"REG_BINARY", REG_BINARY, std::string("ab\0", 3), true, "", "Invalid data type for 'X'"},
    {"REG_MULTI_SZ", REG_MULTI_SZ, std::string("a\0b\0\0", 5), true, "", "Invalid data type for 'X'"},
};

// The program's own image, to check where an error says it was raised.
bool IsInsideThisProgram(const void* address) {
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto* at = static_cast<const unsigned char*>(address);
  return at >= base && at < base + nt->OptionalHeader.SizeOfImage;
}

// The stored bytes are ANSI text; the read gives the same text in UTF-16.
TEST_F(RegistryTest, ReadStringTable) {
  for (const ValueCase& row : kValueCases) {
    RegDeleteValueA(key_, "X");
    if (row.store) SetValue("X", row.type, row.stored);
    std::optional<RegKey> key = RegKey::Open(RegistryRoot::CurrentUser, path_, win32::kKeyRead);
    ASSERT_TRUE(key.has_value()) << row.label;
    if (row.expected_error == nullptr) {
      EXPECT_EQ(key->ReadUtf16String("X"), addon::FromAnsiCodePage(row.expected_text)) << row.label;
      continue;
    }
    try {
      (void)key->ReadUtf16String("X");
      ADD_FAILURE() << row.label << ": no error";
    } catch (const win32::RegistryError& error) {
      EXPECT_STREQ(error.what(), row.expected_error) << row.label;
      EXPECT_TRUE(IsInsideThisProgram(error.raised_at())) << row.label << ": " << error.raised_at();
    }
  }
}

// The wide read gives what no ANSI code page holds, and a value of an odd byte count up to
// its last whole character.
TEST_F(RegistryTest, ReadUtf16StringBeyondTheCodePage) {
  struct {
    const char* label;
    std::u16string stored;
    std::size_t bytes;  // of `stored`, its zero included or not
    std::u16string expected;
  } const cases[] = {
      {"Cyrillic and an emoji", u"C:\\\u0414\u043E\u043A \U0001F600", 20, u"C:\\\u0414\u043E\u043A \U0001F600"},
      {"odd byte count", u"ab", 3, u"a"},
  };
  for (const auto& row : cases) {
    ASSERT_EQ(RegSetValueExW(key_, L"W", 0, REG_SZ, reinterpret_cast<const BYTE*>(row.stored.c_str()),
                             static_cast<DWORD>(row.bytes)),
              ERROR_SUCCESS)
        << row.label;
    std::optional<RegKey> key = RegKey::Open(RegistryRoot::CurrentUser, path_, win32::kKeyRead);
    ASSERT_TRUE(key.has_value()) << row.label;
    EXPECT_EQ(key->ReadUtf16String("W"), row.expected) << row.label;
  }
}

TEST_F(RegistryTest, ErrorNamesTheValueAskedFor) {
  SetValue("InstallLocation", REG_DWORD, std::string("\x07\x00\x00\x00", 4));
  std::optional<RegKey> key = RegKey::Open(RegistryRoot::CurrentUser, path_, win32::kKeyReadWow64_64);
  ASSERT_TRUE(key.has_value());
  try {
    key->ReadUtf16String("InstallLocation");
    ADD_FAILURE() << "no error";
  } catch (const win32::RegistryError& error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'InstallLocation'");
  }
}

TEST_F(RegistryTest, OpenFindsExistingKeysOnly) {
  struct {
    const char* label;
    RegistryRoot root;
    std::string path;
    std::uint32_t access;
    bool opens;
  } const cases[] = {
      {"own key, KEY_READ", RegistryRoot::CurrentUser, path_, win32::kKeyRead, true},
      {"own key, 64-bit view", RegistryRoot::CurrentUser, path_, win32::kKeyReadWow64_64, true},
      {"absent key below HKCU", RegistryRoot::CurrentUser, path_ + "\\Absent", win32::kKeyRead, false},
      {"absent key below HKLM", RegistryRoot::LocalMachine, "SOFTWARE\\AddonInstallerTests\\Absent",
       win32::kKeyReadWow64_64, false},
      {"existing key below HKLM", RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
       win32::kKeyReadWow64_64, true},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(RegKey::Open(row.root, row.path, row.access).has_value(), row.opens) << row.label;
  }
  // Opening never creates: the absent key is still absent.
  HKEY probe = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, (path_ + "\\Absent").c_str(), 0, KEY_READ, &probe), ERROR_SUCCESS);
}

TEST_F(RegistryTest, MovedKeyStillReads) {
  SetValue("X", REG_SZ, std::string("v\0", 2));
  std::optional<RegKey> key = RegKey::Open(RegistryRoot::CurrentUser, path_, win32::kKeyRead);
  ASSERT_TRUE(key.has_value());
  RegKey moved = std::move(*key);
  EXPECT_EQ(moved.ReadUtf16String("X"), u"v");
}

}  // namespace
