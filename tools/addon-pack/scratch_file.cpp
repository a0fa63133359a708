// Scratch file names, and the output and spool over a system's scratch file.
#include "tools/addon-pack/scratch_file.h"

#include <random>
#include <system_error>

#include "package/file_io.h"
#include "tools/addon-pack/scratch_handle.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

// CopyTo holds one block of this size (1 MiB) in memory and checks for a stop once per block.
constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

// IsScratchName knows only these kinds, so a file made with another kind would not show up in
// ScratchLeftovers.
const char* const kKinds[] = {"part", "spool", "entry"};

// `name` is `prefix`<kind>-<digits>.tmp.
bool IsScratchName(const std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return false;
  // For prefix "a.exe." the name "a.exe.part-123.tmp" leaves "part-123". In "a.exe.tmp" the two
  // tests share a dot: the length wraps to npos and "tmp" is left, which matches no kind.
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  for (const std::string kind : kKinds) {
    if (!middle.starts_with(kind + "-")) continue;
    const std::string digits = middle.substr(kind.size() + 1);
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
  }
  return false;
}

}  // namespace

// Appends to the file name itself, so the result stays in the target's folder. Nothing here checks
// that the name is free; the caller has to create it exclusively.
fs::path ScratchPath(const fs::path& target, const char* kind) {
  std::random_device random;
  fs::path path = target;
  path += "." + std::string(kind) + "-" + std::to_string(random()) + ".tmp";
  return path;
}

std::vector<fs::path> ScratchLeftovers(const fs::path& target) {
  // A bare file name has an empty parent path, which cannot be opened as a folder.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string prefix = PathText(target.filename()) + ".";
  std::vector<fs::path> found;
  // With an error code nothing is thrown for the listing: an unreadable folder gives an empty
  // list, and a failure midway keeps the names found so far.
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    if (IsScratchName(PathText(it->path().filename()), prefix))
      found.push_back(target.parent_path() / it->path().filename());
  }
  // Directory order is unspecified; sorting keeps the list stable between runs.
  std::sort(found.begin(), found.end());
  return found;
}

ScratchOutput::ScratchOutput(const fs::path& target)
    : target_(target), file_(ScratchHandle::Create(target, "part")) {}

// Defined here because the header only declares ScratchHandle, and unique_ptr needs the complete
// type to delete it.
ScratchOutput::~ScratchOutput() = default;

void ScratchOutput::Write(std::span<const std::uint8_t> bytes) { file_->Write(bytes); }

std::uint64_t ScratchOutput::Size() const { return file_->Size(); }

// The handle closes the file as it commits, so no Write may follow.
void ScratchOutput::Commit() { file_->Commit(target_); }

void ScratchOutput::Commit(const fs::path& name) { file_->Commit(name); }

// `stop` is kept by reference and must outlive the spool.
ScratchSpool::ScratchSpool(const fs::path& target, const char* kind, const StopRequest& stop)
    : target_(target), file_(ScratchHandle::Create(target, kind)), stop_(stop) {}

ScratchSpool::~ScratchSpool() = default;

void ScratchSpool::Write(std::span<const std::uint8_t> bytes) { file_->Write(bytes); }

void ScratchSpool::CopyTo(ByteSink& out) {
  std::vector<std::uint8_t> block(kCopyBlock);
  const std::uint64_t size = file_->Size();
  for (std::uint64_t at = 0; at < size;) {
    stop_.ThrowIfRequested();  // the copy of a large spool is a long step of its own
    // The last block may be short: 2.5 MiB is copied as 1, 1 and 0.5 MiB.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
    file_->ReadAt(at, std::span(block.data(), n));
    out.Write(std::span<const std::uint8_t>(block.data(), n));
    at += n;
  }
}

}  // namespace addon::pack
