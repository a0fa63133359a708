// What the packer does its own way on each system, behind one small interface:
// platform_posix.cpp (Linux) and platform_windows.cpp. The portable files call these and
// test no system macro; the signal-safe ones may be called from an interruption's handler.
#pragma once

#include <filesystem>
#include <string>

namespace addon::pack {

// Whether the system's file names ignore case, and so its excludes do: Windows' do,
// Linux's do not.
bool NamesIgnoreCase();

// Whether the system takes '\' between a path's levels, as Windows does besides '/'.
bool BackslashSeparates();

// Whether the file system takes two names of one folder level for the same name:
// ignoring case on Windows (as the file system compares names), byte for byte on Linux.
bool SameNameOnThisSystem(const std::filesystem::path& a, const std::filesystem::path& b);

// The folder where a packer installed at `program` keeps its stub and the stand-in host
// library: on Windows the program's own; elsewhere PREFIX/share/addon-pack/ for a program
// in PREFIX/bin/.
std::filesystem::path InstalledStubFolder(const std::filesystem::path& program);

// Whether a write to standard output failed with `error_number` (errno) because its reader
// went away: EPIPE on Linux (where SIGPIPE ends the program before it knows, unless SIGPIPE
// is ignored), what msvcrt makes of a closed pipe on Windows.
bool ReaderWentAway(int error_number);

// Standard error's file, written to and asked about with the system's own calls, which a
// signal handler may make.
void WriteToStderr(const char* text);
bool StderrIsTerminal();

// A path quoted for the system's shell, as one word of a command line: in single quotes for
// /bin/sh, in double quotes for cmd.exe (a Windows path holds no double quote).
std::string QuotedForShell(const std::string& path);

// Runs a command line (UTF-8) through the system's shell, /bin/sh -c or cmd.exe /c, its
// output passed through; returns its exit code, 128 + N when signal N ended it.
int RunShellCommand(const std::string& command_line);

// Removes a file with the system's own call, which a signal handler may make; a failure
// is ignored.
void RemoveFileNow(const std::filesystem::path::value_type* path);

}  // namespace addon::pack
