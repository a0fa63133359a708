// RunAddonPack: addon-pack as a whole — picks the command, and turns any failure into one
// "addon-pack: ..." line and its exit code.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <ostream>
#include <string>

#include "text/message_text.h"
#include "package/names.h"
#include "tools/addon-pack/amounts.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/options.h"
#include "tools/addon-pack/platform.h"
#include "tools/addon-pack/progress_line.h"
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
  if (command == "try") return RunTry(args, out, err);
  throw UsageError("unknown command " + QuotedForMessage(command));
}

// "addon-pack -q create ..." as "addon-pack create -q ...".
Args WithFlagsAfterCommand(const Args& given) {
  const auto flags_end = given.begin() + static_cast<std::ptrdiff_t>(LeadingGlobalFlags(given));
  if (flags_end == given.begin()) return given;
  if (flags_end == given.end()) return {};  // flags, but no command
  Args moved = {*flags_end};
  moved.insert(moved.end(), given.begin(), flags_end);
  moved.insert(moved.end(), flags_end + 1, given.end());
  return moved;
}

// The help text asked for, if any: "-h", "--help" or "help" as the command gives all of it
// ("help COMMAND": that command's part), a "--help" after a command that command's part.
std::optional<std::string> HelpAsked(const Args& command_line) {
  const std::string& first = command_line[0];
  std::string command;
  if (first == "help" && command_line.size() > 1) {
    command = command_line[1];
  } else if (first != "-h" && first != "help" && first != "--help") {
    if (std::find(command_line.begin(), command_line.end(), "--help") == command_line.end()) return std::nullopt;
    command = first;
  }
  auto text = HelpText(command);
  if (!text) throw UsageError("unknown command " + QuotedForMessage(command));
  return text;
}

void ReportProblems(const ChecksFailed& failed, std::ostream& err) {
  const std::vector<std::string>& problems = failed.problems();
  const std::size_t listed = std::min(problems.size(), kMaxProblemsListed);
  for (std::size_t i = 0; i < listed; ++i) err << "addon-pack: " << problems[i] << "\n";
  if (listed < problems.size()) {
    err << "addon-pack: ... and " << problems.size() - listed << " more\n";
  }
  if (failed.hint()) err << "addon-pack: hint: " << *failed.hint() << "\n";
  // Said for a single problem too: a script or a reader looks for the count to know the
  // list is complete.
  err << "addon-pack: " << Counted(problems.size(), "problem") << ", nothing written\n";
}

// Standard output's reader went away, as "addon-pack --help | head -1" does.
struct ReaderGone {};

// stdout is flushed here, so that a full disk is not a success. A write that failed before
// (output longer than the stream's buffer) left its reason in errno (and on Windows in
// the last error): writing is each command's last step, so nothing came between.
void FlushOut(std::ostream& out) {
  if (out) {
    errno = 0;
    out.flush();
  }
  if (out) return;
  const int error_number = errno;
  if (ReaderWentAway(error_number)) throw ReaderGone{};
  throw std::runtime_error(std::string("cannot write to standard output: ") +
                           (error_number != 0 ? std::strerror(error_number) : "the stream failed"));
}

}  // namespace

ChecksFailed::ChecksFailed(std::vector<std::string> problems, std::optional<std::string> hint)
    : std::runtime_error(problems.empty() ? "" : problems.front()),
      problems_(std::move(problems)),
      hint_(std::move(hint)) {}

int RunAddonPack(const Args& given, std::ostream& out, std::ostream& err) {
  try {
    const Args command_line = WithFlagsAfterCommand(given);
    if (command_line.empty()) throw UsageError("no command given");
    if (const auto help = HelpAsked(command_line)) {
      out << *help;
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
  } catch (const ReaderGone&) {
    return kExitReaderGone;
  } catch (const Interrupted& stop) {
    SayInterrupted();  // on Windows the process may end here, before the console's handler says it
    return stop.exit_code;
  } catch (const ChecksFailed& e) {
    ReportProblems(e, err);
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
