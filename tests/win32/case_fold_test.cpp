// The fold by which the packer finds names that are one file (CaseKey) against the
// system's own, CompareStringOrdinal ignoring case, over every character of every ANSI
// code page a package may be written in. The system's upper-case table may be older than
// Unicode's; ours may then put more names together than the system does, never fewer: two
// names the system takes for one file must never both pass the packer's check.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "package/code_page.h"
#include "text/message_text.h"
#include "win32/code_page.h"
#include "win32/windows_api.h"

namespace addon {
namespace {

constexpr unsigned kCodePages[] = {874, 932, 936, 949, 950, 1250, 1251, 1252,
                                   1253, 1254, 1255, 1256, 1257, 1258};

// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN: the system compares the upper-cased
// units, so this orders the classes of characters that fold together.
int SystemOrder(char16_t a, char16_t b) {
  return CompareStringOrdinal(Wide({&a, 1}).data(), 1, Wide({&b, 1}).data(), 1, TRUE);
}

bool SystemEqual(char16_t a, char16_t b) { return win32::EqualIgnoringCase({&a, 1}, {&b, 1}); }

bool OursEqual(char16_t a, char16_t b) {
  return CaseKey(std::u32string(1, a)) == CaseKey(std::u32string(1, b));
}

std::string Shown(char16_t c) {
  std::string text = "U+";
  AppendHex(text, c, 4);
  return text;
}

// Every character of `code_page`, one or two bytes long, as the system decodes it.
std::set<char16_t> CharactersOf(unsigned code_page) {
  std::vector<std::string> sequences;
  for (int b = 0; b < 0x100; ++b) sequences.emplace_back(1, static_cast<char>(b));
  if (IsDoubleByteCodePage(code_page)) {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        sequences.push_back({static_cast<char>(lead), static_cast<char>(trail)});
      }
    }
  }
  std::set<char16_t> characters;
  for (const std::string& bytes : sequences) {
    const auto text = FromCodePage(code_page, bytes);
    if (text && text->size() == 1) characters.insert((*text)[0]);
  }
  return characters;
}

// The units of the Basic Multilingual Plane in the classes that fold to one key: the
// system's, found with CompareStringOrdinal alone (sorted by it, each class is one run), and
// ours, by CaseKey.
class Classes {
 public:
  Classes() : system_class_(0x10000) {
    std::vector<char16_t> units(0x10000);
    std::iota(units.begin(), units.end(), char16_t{0});
    std::ranges::stable_sort(units, [](char16_t a, char16_t b) { return SystemOrder(a, b) == CSTR_LESS_THAN; });
    for (std::size_t i = 0; i < units.size(); ++i) {
      const bool next_class = i > 0 && !SystemEqual(units[i - 1], units[i]);
      if (i == 0 || next_class) system_members_.emplace_back();
      system_class_[units[i]] = system_members_.size() - 1;
      system_members_.back().push_back(units[i]);
      our_members_[CaseKey(std::u32string(1, units[i]))].push_back(units[i]);
    }
  }

  // `c` and the characters the system's fold puts with it.
  std::set<char16_t> SystemClass(char16_t c) const {
    const auto& members = system_members_[system_class_[c]];
    return {members.begin(), members.end()};
  }
  // `c` and the characters either fold puts with it.
  std::set<char16_t> Partners(char16_t c) const {
    std::set<char16_t> partners = SystemClass(c);
    const auto& ours = our_members_.at(CaseKey(std::u32string(1, c)));
    partners.insert(ours.begin(), ours.end());
    return partners;
  }
  // True when the system's table folds nothing with `c`: it has no mapping from or to it.
  bool AloneForTheSystem(char16_t c) const { return system_members_[system_class_[c]].size() == 1; }

 private:
  std::vector<std::size_t> system_class_;
  std::vector<std::vector<char16_t>> system_members_;
  std::map<std::u32string, std::vector<char16_t>> our_members_;
};

const Classes& FoldClasses() {
  static const Classes classes;
  return classes;
}

TEST(CaseFold, TheSystemsClassesAreFoundThroughItsComparison) {
  const struct {
    char16_t c;
    std::set<char16_t> partners;
  } rows[] = {
      {u'A', {u'a', u'A'}},
      {u'\u00E9', {u'\u00E9', u'\u00C9'}},
      {u'\u0416', {u'\u0416', u'\u0436'}},
      {u'1', {u'1'}},
      {u'\u65E5', {u'\u65E5'}},
  };
  for (const auto& row : rows) EXPECT_EQ(row.partners, FoldClasses().SystemClass(row.c)) << Shown(row.c);
}

TEST(CaseFold, NeverFewerNamesAsOneFileThanTheSystem) {
  // Pairs our fold puts together and the system does not, and the code pages that have both
  // characters, where two names of one package can differ by them.
  std::map<std::pair<char16_t, char16_t>, std::set<unsigned>> more;
  for (const unsigned code_page : kCodePages) {
    const std::set<char16_t> characters = CharactersOf(code_page);
    EXPECT_GE(characters.size(), IsDoubleByteCodePage(code_page) ? 7000u : 200u) << code_page;
    std::size_t pairs = 0;
    for (const char16_t c : characters) {
      for (const char16_t partner : FoldClasses().Partners(c)) {
        if (partner == c) continue;
        ++pairs;
        const bool system = SystemEqual(c, partner);
        const bool ours = OursEqual(c, partner);
        EXPECT_TRUE(ours || !system) << "code page " << code_page << ": the system takes " << Shown(c)
                                     << " and " << Shown(partner) << " for one file, the packer does not";
        if (ours && !system) {
          // Only where the system's table lacks a mapping, as package/code_page.h tells.
          EXPECT_TRUE(FoldClasses().AloneForTheSystem(c) || FoldClasses().AloneForTheSystem(partner))
              << Shown(c) << " and " << Shown(partner);
          auto& code_pages = more[std::minmax(c, partner)];
          if (characters.contains(partner)) code_pages.insert(code_page);
        }
      }
    }
    // Every code page has letters in two cases.
    EXPECT_GE(pairs, 26u) << code_page;
  }
  for (const auto& [pair, code_pages] : more) {
    std::cout << "The packer takes " << Shown(pair.first) << " and " << Shown(pair.second)
              << " for one file, the system does not; both are in code page";
    for (const unsigned code_page : code_pages) std::cout << " " << code_page;
    std::cout << (code_pages.empty() ? " none\n" : "\n");
  }
}

}  // namespace
}  // namespace addon
