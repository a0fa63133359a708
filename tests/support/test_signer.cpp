// TestSigner: openssl makes the certificate, osslsigncode signs and verifies.
#include "tests/support/test_signer.h"

#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>

namespace addon::test {
namespace fs = std::filesystem;
namespace {

// Drives openssl and osslsigncode through the shell inside one scratch folder. The constructor
// leaves key.pem and cert.pem there, and signing and verifying name both by relative paths, so
// each command line changes into that folder before the tool starts. Output is appended to a
// single tools.log, which the thrown errors quote.
std::string Quoted(const fs::path& path) {
  std::string quoted = "'";
  for (const char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

TestSigner::TestSigner() {
  if (Shell(ADDON_OPENSSL " req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem"
                          " -days 2 -subj /CN=addon-test") != 0) {
    throw std::runtime_error("no test certificate: " + Log());
  }
}

fs::path TestSigner::Sign(const Bytes& file, const std::string& name) const {
  const fs::path in = dir() / (name + ".exe"), out = dir() / (name + "-signed.exe");
  WriteFileBytes(in, file);
  fs::remove(out);  // osslsigncode does not overwrite
  if (Shell(ADDON_OSSLSIGNCODE " sign -certs cert.pem -key key.pem -in " + Quoted(in) + " -out " +
            Quoted(out)) != 0) {
    throw std::runtime_error("osslsigncode could not sign " + in.string() + ": " + Log());
  }
  return out;
}

bool TestSigner::Verify(const fs::path& signed_file) const {
  return Shell(ADDON_OSSLSIGNCODE " verify -CAfile cert.pem -in " + Quoted(signed_file)) == 0;
}

std::string TestSigner::Log() const {
  const fs::path log = dir() / "tools.log";
  return fs::exists(log) ? ReadFileText(log) : std::string();
}

int TestSigner::Shell(const std::string& command) const {
  // The && keeps the tool from running in the wrong folder if cd fails. The redirections belong to
  // the tool alone, so tools.log is opened after the change of folder.
  const std::string line = "cd " + Quoted(dir()) + " && " + command + " >>tools.log 2>&1 </dev/null";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace addon::test
