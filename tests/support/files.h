// Files for the tests: reading and writing whole files, and a scratch folder of a test's
// own.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bytes.h"

namespace addon::test {

// The whole file; throws std::runtime_error when it cannot be opened.
Bytes ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);

// The file's lines, split at "\n"; none when there is no such file.
std::vector<std::string> FileLines(const std::filesystem::path& path);

// Writes `bytes` as the whole file, making its folder first; throws when it cannot.
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

// A package entry's name ("skins\big.bin") as a relative path below a Linux folder.
std::string EntryPath(std::string entry_name);

// Writes each (entry name, content) as a file below `dir`, as an author's folder to pack.
void WriteEntriesAsFiles(const std::filesystem::path& dir,
                         const std::vector<std::pair<std::string, Bytes>>& entries);

// A fresh folder below the system's temporary folder, named `prefix` and a random number,
// removed with its contents when it goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace addon::test
