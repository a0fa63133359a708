// What the installer will do with a package whose layout is sound: its Folder and names
// under the installer's own rules, sorted in two. Errors: the installer refuses the
// package or fails part way (a name that leaves the add-on folder or is no Windows file
// name, a '/' where it makes folders only at '\', a file and a folder of one name).
// Warnings: it installs, but not as the author meant (two names Windows takes for one
// file: the later replaces the earlier). Shared by `verify`, `list` and `extract`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "package/byte_io.h"
#include "package/pe_signature.h"
#include "tools/addon-pack/name_encoding.h"

namespace addon::pack {

struct Finding {
  bool error = false;
  std::optional<std::size_t> entry;  // its index in the list; none for the Folder
  std::string what;                  // names the entry or the Folder
};

std::vector<Finding> ReviewNames(const std::string& folder, const std::vector<std::string>& names,
                                 const NameEncoding& encoding);

// `path` ('\' between levels) as Windows takes it when the installer makes and opens it:
// "." levels dropped, the dots a folder level ends in dropped, and the dots and blanks a
// file's name ends in (`last_is_file`). Nullopt for a folder level Windows would make
// under another name than the one it is reached by (one ending in a blank, or in dots
// after one), which the installer refuses. Levels Windows keeps as they are ("..", all
// dots) are left for the name rules to judge.
std::optional<std::string> AsWindowsTakesIt(const std::string& path, bool last_is_file);

bool HasErrors(const std::vector<Finding>& findings);

// The first error about entry `index`, if any: why the installer will not write it.
std::optional<std::string> RefusalOf(const std::vector<Finding>& findings, std::size_t index);

// Whether a certificate table reads as the WIN_CERTIFICATE entries a signing tool writes
// (each a length of at least 8 that stays in the table, a known revision and type, the
// next one 8-byte aligned); nullopt when it does, else what is wrong. The signature inside
// is not checked.
std::optional<std::string> CertificateTableProblem(const ByteSource& file, const CertificateTable& table);

}  // namespace addon::pack
