// Scratch files on Windows: a named file beside the target, marked for deletion through
// its handle, so the system removes it when the handle closes, also when the process is
// killed; the output's mark is cleared only right before it is renamed onto the target.
#include <string>

#include "package/file_io.h"
#include "tools/addon-pack/scratch_file.h"
#include "tools/addon-pack/scratch_handle.h"
#include "tools/addon-pack/temporary_files.h"
#include "win32/error.h"
#include "win32/file.h"

namespace addon::pack {
namespace fs = std::filesystem;
namespace {

class WindowsScratch : public ScratchHandle {
 public:
  WindowsScratch(const fs::path& target, const char* kind)
      : target_(target), mark_(ScratchPath(target, kind)), file_(Create()) {}

  void Write(std::span<const std::uint8_t> bytes) override {
    Try("write", [&] { file_.WriteAll(bytes.data(), bytes.size()); });
    size_ += bytes.size();
  }

  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    Try("read back", [&] {
      file_.Seek(offset);
      for (std::size_t done = 0; done < out.size();) {
        const std::size_t n = file_.Read(out.data() + done, out.size() - done);
        if (n == 0) throw std::runtime_error("the file ended early");
        done += n;
      }
      file_.Seek(size_);
    });
  }

  std::uint64_t Size() const override { return size_; }

  void Commit(const fs::path& target) override {
    Try("write", [&] {
      file_.Flush();
      file_.MoveOverAndKeep(win32::FullPathName(target.u16string()));
      file_.Close();
    });
  }

 private:
  win32::File Create() const {
    try {
      return win32::File::CreateNewDeletedOnClose(mark_.path().u16string());
    } catch (const std::runtime_error& e) {
      throw Failure("create", e);
    }
  }

  template <class Call>
  void Try(const char* verb, Call call) const {
    try {
      call();
    } catch (const std::runtime_error& e) {
      throw Failure(verb, e);
    }
  }

  // A failure named by the target and the system's reason: the scratch file's own name means
  // nothing to the author, who named only the target.
  std::runtime_error Failure(const char* verb, const std::runtime_error& e) const {
    const auto* system = dynamic_cast<const win32::SystemError*>(&e);
    return std::runtime_error(std::string("cannot ") + verb + " " + QuotedPath(target_) + ": " +
                              (system ? win32::SystemErrorText(system->code()) : std::string(e.what())));
  }

  fs::path target_;
  TemporaryFileMark mark_;  // so an interruption waits until the handle is closed
  win32::File file_;
  std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<ScratchHandle> ScratchHandle::Create(const fs::path& target, const char* kind) {
  return std::make_unique<WindowsScratch>(target, kind);
}

}  // namespace addon::pack
