// The installer's outcomes as the end-to-end tests read them back.
#include "outcome.h"

#include <sstream>
#include <utility>
#include <vector>

namespace e2e {

// OutcomeOf compares a run's box with these values whole, so a text or caption here must match the
// installer's to the letter. The members not named keep their defaults and take part in that
// comparison too.
MessageBoxCall BoxOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Installed: return {"Addons install successful!", "Information"};
    case Outcome::Failed: return {"Failed installation!", "Information"};
    case Outcome::NothingFound: return {"Failed installation!addons info can not find.", "Information"};
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::optional<Outcome> OutcomeOf(const RunResult& run) {
  // Two boxes count as no outcome even if the first is a known one; past this check boxes[0]
  // exists.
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
  // The two lists run in parallel, and at() throws should the cut flags be fewer than the texts.
  for (std::size_t i = 0; i < run.debug_texts.size(); ++i)
    out << " [\"" << run.debug_texts[i] << "\"" << (run.debug_texts_cut.at(i) ? "..." : "") << "]";
  return out.str();
}

namespace {

// This prefix alone tells a report note from a failure text, so it must follow the installer's
// wording: a note that began otherwise would count as a failure.
constexpr std::string_view kReportNote = "The report to the host is skipped: ";

// The run's debug texts of one kind, failure texts or report notes, with whether Wine cut each.
std::vector<std::pair<std::string, bool>> TextsOf(const RunResult& run, bool notes) {
  std::vector<std::pair<std::string, bool>> texts;
  for (std::size_t i = 0; i < run.debug_texts.size(); ++i)
    if (run.debug_texts[i].starts_with(kReportNote) == notes)
      texts.emplace_back(run.debug_texts[i], run.debug_texts_cut.at(i));
  return texts;
}

// `texts` is one text, and it is `expected` whole, or, for an `expected` ending in "...", one
// that Wine cut and that agrees with the rest of `expected` as far as both go.
bool OneTextIs(const std::vector<std::pair<std::string, bool>>& texts, std::string_view expected) {
  // The cut flag must agree both ways: a text Wine cut never matches a whole `expected`, and a
  // whole text never matches one ending in "...".
  constexpr std::string_view kCut = "...";
  const bool cut = expected.ends_with(kCut);
  const std::string_view start = cut ? expected.substr(0, expected.size() - kCut.size()) : expected;
  if (texts.size() != 1 || texts[0].second != cut) return false;
  const std::string& text = texts[0].first;
  // Either side may be the longer: for "abc..." both a cut "ab" and a cut "abcd" pass, "abd" does
  // not. An empty text is refused first, since every string starts with it.
  return cut ? !text.empty() && (text.starts_with(start) || start.starts_with(text)) : text == expected;
}

}  // namespace

::testing::AssertionResult FailedFor(const RunResult& run, std::string_view reason) {
  if (OneTextIs(TextsOf(run, false), reason)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected one failure text \"" << reason << "\"; " << Describe(run);
}

::testing::AssertionResult NoFailureText(const RunResult& run) {
  if (TextsOf(run, false).empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected no failure text; " << Describe(run);
}

::testing::AssertionResult ReportNoteIs(const RunResult& run, std::string_view why) {
  const auto notes = TextsOf(run, true);
  // An empty `why` must not reach OneTextIs, which would then look for a note made of the prefix
  // alone. A `why` ending in "..." keeps that ending after the prefix, so the cut rule still
  // applies.
  if (why.empty() ? notes.empty() : OneTextIs(notes, std::string(kReportNote) + std::string(why)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (why.empty() ? "expected no report note" : "expected the report note \"")
                                       << why << (why.empty() ? "" : "\"") << "; " << Describe(run);
}

::testing::AssertionResult FailedForOrNot(const RunResult& run, std::string_view reason) {
  return reason.empty() ? NoFailureText(run) : FailedFor(run, reason);
}

}  // namespace e2e
