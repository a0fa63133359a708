// Which installer stub an installer was built on: the SHA-256 of its stub part, the stub's
// file version, and whether it is the stub this addon-pack release ships, so an author can
// trace an installer's program to the source it was built from.
#pragma once

#include <optional>
#include <string>

#include "packing/installer_identity.h"
#include "tools/addon-pack/package_file.h"

namespace addon::pack {

// SHA-256 (hex) of the Addons_install.exe this release ships, built in; empty for a packer
// built without the cross build, which ships none.
extern const char kShippedStubSha256[];

struct StubProvenance {
  std::string sha256;                  // lower-case hex
  std::optional<std::string> version;  // "a.b.c.d", when the stub has a version resource
  bool shipped = false;                // the hash is kShippedStubSha256
  // What the author wrote into the installer's resources (create's identity); the hash and
  // version above are then of the stub taken back out of it.
  std::optional<AuthorIdentity> author;
};

// The stub part of an installer is the bytes in front of its package (DataOffset of them),
// as they were before signing, with the author's identity (create's version resource and
// icon) taken back out of it. In a signed installer the signing tool wrote the certificate
// table's directory entry and the CheckSum: the entry is read as zero and the CheckSum as
// the correct one of the stub part, which is what every stub this project builds carries.
// `data_offset` must come from a listed package (0 <= DataOffset <= its size).
StubProvenance DescribeStub(const PackageFile& file, std::uint64_t data_offset);

// "sha256 HEX, version V, ..." : the stub's line in `list` and `verify`.
std::string DescribeStubLine(const StubProvenance& stub);

// "product "NAME" VERSION, publisher "P", copyright "C", icon 16x16, 32x32": the
// identity's line in `list` and `verify`, of an installer that carries one.
std::string DescribeAuthorLine(const AuthorIdentity& author);

// The identity as a JSON object, or null.
std::string AuthorJson(const std::optional<AuthorIdentity>& author);

// The shipped stub as `--version` names it: "sha256 HEX", or that there is none.
std::string ShippedStubText();

}  // namespace addon::pack
