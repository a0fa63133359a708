// Whole-file reading and writing and scratch folders for the tests.
#include "tests/support/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace addon::test {

namespace fs = std::filesystem;

Bytes ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // The stream buffer iterator reads raw characters, so blanks and line ends are kept. An empty
  // file gives an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFileText(const fs::path& path) { return ToText(ReadFileBytes(path)); }

// Binary mode leaves the "\r" of a CR LF ending on its line. A final "\n" adds no empty line after
// it.
std::vector<std::string> FileLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WriteFileBytes(const fs::path& path, const Bytes& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the check comes after it; a full disk may show only
  // here.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFileText(const fs::path& path, const std::string& text) { WriteFileBytes(path, ToBytes(text)); }

std::string EntryPath(std::string entry_name) {
  std::replace(entry_name.begin(), entry_name.end(), '\\', '/');
  return entry_name;
}

// When two names give the same path, the later content replaces the earlier, as each write
// truncates the file.
void WriteEntriesAsFiles(const fs::path& dir, const std::vector<std::pair<std::string, Bytes>>& entries) {
  for (const auto& [name, content] : entries) WriteFileBytes(dir / EntryPath(name), content);
}

TempFolder::TempFolder(const std::string& prefix) {
  std::random_device random;
  path_ = fs::temp_directory_path() / (prefix + std::to_string(random()));
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  // A destructor must not throw, so the overload that takes an error code is used, and a folder
  // that cannot be removed is left behind silently.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace addon::test
