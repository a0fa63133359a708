// The installer's outcomes as the end-to-end tests read them back.
#include "outcome.h"

#include <sstream>

namespace e2e {

MessageBoxCall BoxOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Installed: return {"Addons install successful!", "Information"};
    case Outcome::Failed: return {"Failed installation!", "Information"};
    case Outcome::NothingFound: return {"Failed installation!addons info can not find.", "Information"};
  }
  return {};
}

std::optional<Outcome> OutcomeOf(const RunResult& run) {
  if (run.boxes.size() != 1) return std::nullopt;
  for (Outcome o : {Outcome::Installed, Outcome::Failed, Outcome::NothingFound})
    if (run.boxes[0] == BoxOf(o)) return o;
  return std::nullopt;
}

std::string Describe(const RunResult& run) {
  std::ostringstream out;
  out << "exit code " << run.exit_code << ", " << run.boxes.size() << " box(es)";
  for (const auto& b : run.boxes)
    out << " [\"" << b.text << "\" / \"" << b.caption << "\" flags " << b.flags << " owner " << b.owner << "]";
  out << ", " << run.debug_texts.size() << " debug text(s)";
  for (std::size_t i = 0; i < run.debug_texts.size(); ++i)
    out << " [\"" << run.debug_texts[i] << "\"" << (run.debug_texts_cut.at(i) ? "..." : "") << "]";
  return out.str();
}

::testing::AssertionResult FailedFor(const RunResult& run, std::string_view reason) {
  constexpr std::string_view kCut = "...";
  const bool cut = reason.ends_with(kCut);
  const std::string_view start = cut ? reason.substr(0, reason.size() - kCut.size()) : reason;
  if (run.debug_texts.size() == 1 && run.debug_texts_cut.at(0) == cut) {
    const std::string& text = run.debug_texts[0];
    const bool agrees = !text.empty() && (text.starts_with(start) || start.starts_with(text));
    if (cut ? agrees : text == reason) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected one failure text "
                                       << (cut ? "cut short by Wine, agreeing with \"" : "\"") << start << "\"; "
                                       << Describe(run);
}

::testing::AssertionResult NoFailureText(const RunResult& run) {
  if (run.debug_texts.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected no failure text; " << Describe(run);
}

::testing::AssertionResult FailedForOrNot(const RunResult& run, std::string_view reason) {
  return reason.empty() ? NoFailureText(run) : FailedFor(run, reason);
}

}  // namespace e2e
