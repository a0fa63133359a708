// A build of the packer's window through create's own steps.
#include "tools/addon-pack-gui/pack_run.h"

#include <algorithm>
#include <exception>
#include <regex>
#include <sstream>

#include "tools/addon-pack/options.h"

namespace addon::gui {
namespace {

constexpr std::string_view kProgram = "addon-pack: ";
constexpr std::string_view kWarning = "warning: ";

// Each option of the form, and the field that gives it.
constexpr std::pair<const char*, const char*> kFields[] = {
    {"name", "Name"},     {"version", "Version"}, {"kind", "Kind"},   {"folder", "Install folder"},
    {"codepage", "Code page"}, {"level", "Level"}, {"out", "Output"},
};

// The messages of one build, in the form's words.
std::vector<Message> Reworded(std::vector<Message> messages) {
  for (Message& m : messages) m.text = addon::gui::InFormWords(m.text);
  return messages;
}

}  // namespace

std::string InFormWords(const std::string& text) {
  static const std::regex give_code_page(R"(give --codepage (\d+))");
  static const std::regex need_code_page(R"(need --codepage N\b)");
  std::string words = std::regex_replace(text, give_code_page, "choose $1 in Code page");
  words = std::regex_replace(words, need_code_page, "need a Code page");
  for (const auto& [option, field] : kFields) {
    words = std::regex_replace(words, std::regex(std::string("--") + option + R"(\b(?!-))"), field);
  }
  return words;
}

std::vector<Message> ConsoleMessages(const std::string& lines) {
  std::vector<Message> messages;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kProgram)) line.erase(0, kProgram.size());
    Message::Kind kind = Message::Kind::kNote;
    if (line.starts_with(kWarning)) {
      line.erase(0, kWarning.size());
      kind = Message::Kind::kWarning;
    }
    if (!line.empty()) messages.push_back({kind, line});
  }
  return messages;
}

PackRun::PackRun(const pack::Args& args, const pack::StopRequest& stop) : stop_(stop) {
  std::ostringstream out, err;
  try {
    // The folder's project file as create reads it: the form's values come as flags over it,
    // and its excludes and problems are the build's too.
    options_ = pack::ParseCreateOptions(args, pack::ReadProjectFileBytes);
    const pack::Console console{out, err, options_->verbosity};
    files_ = pack::CheckBeforePacking(*options_, console, stop_);
  } catch (const pack::ChecksFailed& e) {
    for (const std::string& problem : e.problems()) messages_.push_back({Message::Kind::kProblem, problem});
    // What to do about them, as create says it after them.
    if (e.hint()) messages_.push_back({Message::Kind::kNote, "hint: " + *e.hint()});
  } catch (const std::exception& e) {
    messages_.push_back({Message::Kind::kProblem, e.what()});
  }
  // Warnings first, as create prints them before it stops at the problems.
  std::vector<Message> said = ConsoleMessages(err.str());
  messages_.insert(messages_.begin(), said.begin(), said.end());
  messages_ = Reworded(std::move(messages_));
}

bool PackRun::CanPack() const {
  return options_ && std::none_of(messages_.begin(), messages_.end(),
                                   [](const Message& m) { return m.kind == Message::Kind::kProblem; });
}

std::uint64_t PackRun::InputBytes() const { return pack::InputBytes(files_); }

const std::filesystem::path& PackRun::Output() const { return options_->out; }

std::uint64_t PackRun::Pack(const pack::PackProgress& progress) {
  std::ostringstream out, err;
  const pack::Console console{out, err, options_->verbosity};
  pack::NoteBeforeWriting(*options_, files_, console);
  const std::vector<Message> notes = Reworded(ConsoleMessages(err.str()));
  messages_.insert(messages_.end(), notes.begin(), notes.end());
  return pack::WriteInstaller(*options_, files_, console, progress, stop_);
}

}  // namespace addon::gui
