// How an installer run ended, as the end-to-end tests check it: the one box each outcome
// shows, and the reason a failed install wrote for a debugger (win32::WriteDebugText),
// which Wine's trace keeps.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "wine_run.h"

namespace e2e {

enum class Outcome { Installed, Failed, NothingFound };

// The one box each outcome shows.
MessageBoxCall BoxOf(Outcome outcome);

// The outcome whose box the run showed; nullopt when the run showed anything else (no box,
// two boxes, another text, caption, owner or button set).
std::optional<Outcome> OutcomeOf(const RunResult& run);

std::string Describe(const RunResult& run);  // exit code, boxes and debug texts, for a failure message

// The run wrote exactly one failure text (report notes aside), and it is `reason`, whole. A `reason` ending in
// "..." is the start of a text that names a long path, which Wine cuts short (its trace
// keeps about 290 characters): the text must be one Wine cut, and agree with the rest of
// `reason` as far as both go.
::testing::AssertionResult FailedFor(const RunResult& run, std::string_view reason);

// The run wrote no failure text. A report note (below) is none.
::testing::AssertionResult NoFailureText(const RunResult& run);

// The run wrote exactly one note that it did not report the install to the host, and it
// says "The report to the host is skipped: " and `why` (cut as for FailedFor); for an empty
// `why`, no such note. A note is no failure: the install stands.
::testing::AssertionResult ReportNoteIs(const RunResult& run, std::string_view why);

// NoFailureText when `reason` is empty, else FailedFor.
::testing::AssertionResult FailedForOrNot(const RunResult& run, std::string_view reason);

}  // namespace e2e
