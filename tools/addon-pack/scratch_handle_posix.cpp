// Scratch files on Linux: an unnamed file in the target's folder (O_TMPFILE), which the
// system removes with its last descriptor however the process ends, and which gets a name
// only when it is finished (linkat, then a rename onto the target). A file system without
// O_TMPFILE gets a named file, marked for removal on an interruption.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "package/file_io.h"
#include "tools/addon-pack/scratch_file.h"
#include "tools/addon-pack/scratch_handle.h"
#include "tools/addon-pack/temporary_files.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

fs::path FolderOf(const fs::path& target) {
  return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int Close() {
    const int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

class PosixScratch : public ScratchHandle {
 public:
  PosixScratch(const fs::path& target, const char* kind) : target_(target), fd_(Open(kind)) {}

  ~PosixScratch() override {
    fd_.Close();
    if (mark_) ::unlink(mark_->path().c_str());
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw FileError("write", target_);
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
  }

  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    while (!out.empty()) {
      const ssize_t n = ::pread(fd_.get(), out.data(), out.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw FileError("read back", target_);
      out = out.subspan(static_cast<std::size_t>(n));
      offset += static_cast<std::uint64_t>(n);
    }
  }

  std::uint64_t Size() const override {
    struct stat st = {};
    if (::fstat(fd_.get(), &st) != 0) throw FileError("write", target_);
    return static_cast<std::uint64_t>(st.st_size);
  }

  void Commit(const fs::path& target) override {
    if (!mark_) {
      // Named only for the moment of the rename: a kill in between leaves a name the
      // next run mentions.
      mark_.emplace(ScratchPath(target, "part"));
      if (!LinkUnnamed(mark_->path())) {
        const int error = errno;
        mark_.reset();
        errno = error;
        throw FileError("write", target_);
      }
    }
    if (fd_.Close() != 0) throw FileError("write", target_);
    if (::rename(mark_->path().c_str(), target.c_str()) != 0) throw FileError("write", target_);
    mark_.reset();
  }

 private:
  // Unnamed where the file system allows, else named and marked (mark_ is made first).
  int Open(const char* kind) {
#ifdef O_TMPFILE
    const int unnamed = ::open(FolderOf(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (unnamed >= 0) return unnamed;
#endif
    mark_.emplace(ScratchPath(target_, kind));
    const int named = ::open(mark_->path().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (named < 0) {
      const int error = errno;
      mark_.reset();
      errno = error;
      throw FileError("create", target_);
    }
    return named;
  }

  bool LinkUnnamed(const fs::path& name) const {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
#ifdef AT_EMPTY_PATH
    return ::linkat(fd_.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
#else
    return false;
#endif
  }

  fs::path target_;
  std::optional<TemporaryFileMark> mark_;
  Descriptor fd_;
};

}  // namespace

std::unique_ptr<ScratchHandle> ScratchHandle::Create(const fs::path& target, const char* kind) {
  return std::make_unique<PosixScratch>(target, kind);
}

}  // namespace addon::pack
