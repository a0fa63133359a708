// The containment check over a resolver that forms full paths as Windows does for the
// cases in the table: "." and ".." levels, a last level's trailing dots and blanks dropped,
// an inner level's one trailing dot dropped, CON taken for the console device.
#include "extraction/containment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace addon {
namespace {

std::u16string Trimmed(std::u16string level, bool last) {
  if (level == u"." || level == u"..") return level;
  if (last) {
    while (!level.empty() && (level.back() == u'.' || level.back() == u' ')) level.pop_back();
  } else if (!level.empty() && level.back() == u'.') {
    level.pop_back();
  }
  return level;
}

// Full paths below "C:\" as the ordinary calls form them, for the cases of the table.
std::u16string FullPath(const std::u16string& path) {
  std::vector<std::u16string> levels;
  const bool folder_form = !path.empty() && path.back() == u'\\';
  std::size_t start = 3;  // after "C:\"
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    const bool last = end == path.size();
    const std::u16string level = Trimmed(path.substr(start, end - start), last);
    if (level == u"CON") return u"\\\\.\\CON";
    if (level == u"..") {
      if (!levels.empty()) levels.pop_back();
    } else if (!level.empty() && level != u".") {
      levels.push_back(level);
    }
    start = end + 1;
  }
  std::u16string full = u"C:";
  for (const auto& level : levels) full += u"\\" + level;
  if (folder_form || levels.empty()) full += u"\\";
  return full;
}

constexpr char16_t kRoot[] = u"C:\\addons";

struct Row {
  const char* label;
  std::u16string below_root;  // the path below the root
  Containment::Last last;
  const char* refused_for;  // part of the error; nullptr when the path is inside
};

TEST(Containment, Table) {
  const Row rows[] = {
      {"file", u"free\\readme.txt", Containment::Last::File, nullptr},
      {"file two levels down", u"free\\skins\\dark.ini", Containment::Last::File, nullptr},
      {"inner level with a trailing dot lands in the folder without it", u"free\\sub.\\x", Containment::Last::File, nullptr},
      {"the root itself as a folder", u"", Containment::Last::Folder, nullptr},
      {"two-dot levels that leave the root", u"free\\..\\..\\x", Containment::Last::File, "outside the add-on folder"},
      {"device name", u"free\\CON", Containment::Last::File, "resolves to \"\\\\.\\CON\""},
      {"folder made without its trailing blank", u"free\\sub \\x", Containment::Last::File, "is made as"},
      {"three dots, taken for the folder above", u"free\\...\\x", Containment::Last::File, "is made as"},
      {"a folder whose last level ends in a blank", u"free\\sub ", Containment::Last::Folder, "is made as"},
      {"inner level with two trailing dots, made without both but reached with one", u"free\\sub..\\x",
       Containment::Last::File, "is made as \"C:\\addons\\free\\sub\\\" but reached as \"C:\\addons\\free\\sub.\\\""},
      {"a folder level of a dot and blanks", u"free\\. \\x", Containment::Last::File, "is made as"},
      {"a path over MAX_PATH", u"free\\" + std::u16string(260, u'x'), Containment::Last::File, "within MAX_PATH"},
  };
  Containment inside(kRoot, FullPath);
  for (const Row& row : rows) {
    const std::u16string path = row.below_root.empty() ? std::u16string(kRoot) : std::u16string(kRoot) + u"\\" + row.below_root;
    try {
      inside.Check(kRoot, path, row.last);
      EXPECT_EQ(row.refused_for, nullptr) << row.label << ": not refused";
    } catch (const std::runtime_error& e) {
      ASSERT_NE(row.refused_for, nullptr) << row.label << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(row.refused_for), std::string::npos) << row.label << ": " << e.what();
    }
  }
}

// What is true of a folder is checked once per run: every further file in it costs one
// resolution of its own path.
TEST(Containment, ChecksEachFolderOnce) {
  int resolved = 0;
  Containment inside(kRoot, [&](const std::u16string& path) {
    ++resolved;
    return FullPath(path);
  });
  const std::u16string folder = std::u16string(kRoot) + u"\\free\\skins";
  inside.Check(kRoot, folder + u"\\a.ini", Containment::Last::File);
  const int first = resolved;
  for (const char16_t* name : {u"\\b.ini", u"\\c.ini", u"\\d.ini"}) inside.Check(kRoot, folder + name, Containment::Last::File);
  EXPECT_EQ(resolved - first, 3);
  EXPECT_GT(first, 3) << "the folders were checked the first time";
  // A refused name in a checked folder is still refused.
  EXPECT_THROW(inside.Check(kRoot, folder + u"\\CON", Containment::Last::File), std::runtime_error);
}

TEST(Containment, MessagesNamePathsInUtf8) {
  Containment inside(kRoot, FullPath);
  const std::u16string path = std::u16string(kRoot) + u"\\\u8868\\..\\..\\x";
  try {
    inside.Check(kRoot, path, Containment::Last::File);
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + test::ShownUtf16(path) + "\""), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace addon
