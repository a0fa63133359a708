// One build of the packer's window: `addon-pack create`'s own steps (create_steps.h) on the
// window's arguments, with what they say gathered as messages for a list instead of lines
// on a console. Portable; the window runs it on a worker thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/addon-pack/addon_files.h"
#include "tools/addon-pack/commands.h"
#include "tools/addon-pack/create_options.h"
#include "tools/addon-pack/create_steps.h"
#include "tools/addon-pack/stop_request.h"

namespace addon::gui {

struct Message {
  enum class Kind { kProblem, kWarning, kNote };
  Kind kind;
  std::string text;  // as addon-pack says it, without "addon-pack: " and "warning: ", in the form's words

  bool operator==(const Message&) const = default;
};

// The lines a Console wrote to its error stream (options.h), as messages.
std::vector<Message> ConsoleMessages(const std::string& lines);

// A message of create's in the window's own words: the options the form fills in named by
// their fields ("--version is empty" is "Version is empty", "give --codepage 1252" is
// "choose 1252 in Code page"); the rest as create says it.
std::string InFormWords(const std::string& text);

class PackRun {
 public:
  // Reads `args` (those after "create") as `addon-pack create` does and runs every check;
  // what create says becomes messages in the form's words (InFormWords). A wrong argument (a name
  // the code page cannot carry, an unfit install folder, no stub beside the program) and
  // every failed check become problems; nothing is written. `stop` is this build's own
  // request (the window's Cancel): the checks and Pack look at it, and throw
  // pack::Interrupted once it is requested. It must outlive this object.
  PackRun(const pack::Args& args, const pack::StopRequest& stop);

  const std::vector<Message>& messages() const { return messages_; }
  bool CanPack() const;
  std::uint64_t InputBytes() const;
  std::size_t FileCount() const { return files_.files.size(); }
  const std::filesystem::path& Output() const;

  // Writes the installer (CanPack() only) and returns its size; `progress` is called on
  // this thread. Throws pack::Interrupted once the stop is requested, and ChecksFailed or
  // std::exception when writing fails; no file is left behind either way. Notes said
  // before writing join messages().
  std::uint64_t Pack(const pack::PackProgress& progress);

 private:
  const pack::StopRequest& stop_;
  std::optional<pack::CreateOptions> options_;
  pack::AddonFiles files_;
  std::vector<Message> messages_;
};

}  // namespace addon::gui
