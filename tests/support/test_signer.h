// TestSigner: signs program files as an add-on author would, with osslsigncode and a
// throw-away self-signed certificate made for the purpose. Host build only.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/files.h"

namespace addon::test {

class TestSigner {
 public:
  // Makes a key and a self-signed certificate in a fresh folder of its own, removed with
  // the signer. Throws std::runtime_error with the tools' output when that fails.
  TestSigner();

  // Writes `file` to <dir>/<name>.exe and signs it into <dir>/<name>-signed.exe, whose
  // path it returns. Throws std::runtime_error with the tools' output when signing fails.
  std::filesystem::path Sign(const Bytes& file, const std::string& name) const;

  // Whether `osslsigncode verify` accepts the signature of `signed_file` (its chain ending
  // in the certificate made here).
  bool Verify(const std::filesystem::path& signed_file) const;

  const std::filesystem::path& dir() const { return folder_.path(); }
  // Everything the tools wrote so far, for failure messages.
  std::string Log() const;

 private:
  // The exit code of a shell command line run in dir(); its output goes to the log.
  int Shell(const std::string& command) const;

  TempFolder folder_{"test-signer-"};
};

}  // namespace addon::test
