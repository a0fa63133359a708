// RunAddonPack: addon-pack as a whole — picks the command, and turns any failure into one
// "addon-pack: ..." line and its exit code.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <ostream>
#include <string>

#include "package/message_text.h"
#include "package/names.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/stub_provenance.h"
#include "tools/addon-pack/temporary_files.h"
#include "tools/addon-pack/version.h"

namespace addon::pack {
namespace {

int Dispatch(const std::string& command, const Args& args, std::ostream& out, std::ostream& err) {
  if (command == "create") return RunCreate(args, out, err);
  if (command == "list") return RunList(args, out, err);
  if (command == "verify") return RunVerify(args, out, err);
  if (command == "extract") return RunExtract(args, out, err);
  throw UsageError("unknown command " + QuotedForMessage(command));
}

void ReportProblems(const std::vector<std::string>& problems, std::ostream& err) {
  const std::size_t listed = std::min(problems.size(), kMaxProblemsListed);
  for (std::size_t i = 0; i < listed; ++i) err << "addon-pack: " << problems[i] << "\n";
  if (listed < problems.size()) {
    err << "addon-pack: ... and " << problems.size() - listed << " more\n";
  }
  if (problems.size() > 1) {
    err << "addon-pack: " << problems.size() << " problems, nothing written\n";
  }
}

// stdout is flushed here, so that a full disk or a closed pipe is not a success. A write
// that failed before (output longer than the stream's buffer) left its reason in errno:
// writing is each command's last step, so nothing came between.
void FlushOut(std::ostream& out) {
  if (out) {
    errno = 0;
    out.flush();
  }
  if (!out) {
    throw std::runtime_error(std::string("cannot write to standard output: ") +
                             (errno != 0 ? std::strerror(errno) : "the stream failed"));
  }
}

}  // namespace

ChecksFailed::ChecksFailed(std::vector<std::string> problems)
    : std::runtime_error(problems.empty() ? "" : problems.front()), problems_(std::move(problems)) {}

int RunAddonPack(const Args& command_line, std::ostream& out, std::ostream& err) {
  try {
    if (command_line.empty()) throw UsageError("no command given");
    if (command_line[0] == "-h" || command_line[0] == "help" ||
        std::find(command_line.begin(), command_line.end(), "--help") != command_line.end()) {
      out << kHelpText;
      FlushOut(out);
      return kExitOk;
    }
    if (command_line[0] == "--version") {  // first only: create has a --version of its own
      out << "addon-pack " << kPackerVersion << "\ninstaller stub: " << ShippedStubText() << "\n";
      FlushOut(out);
      return kExitOk;
    }
    const int code =
        Dispatch(command_line[0], Args(command_line.begin() + 1, command_line.end()), out, err);
    FlushOut(out);
    return code;
  } catch (const Interrupted& stop) {
    return stop.exit_code;
  } catch (const ChecksFailed& e) {
    ReportProblems(e.problems(), err);
    return kExitFailed;
  } catch (const UsageError& e) {
    err << "addon-pack: " << e.what() << " (see addon-pack --help)\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    err << "addon-pack: " << e.what() << "\n";
    return kExitFailed;
  }
}

}  // namespace addon::pack
