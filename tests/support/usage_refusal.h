// The packer tests' view of a refused command line: the text of the UsageError a call
// throws, so that a table of cases can hold the expected words beside each input.
#pragma once

#include <string>

#include "tools/addon-pack/options.h"

namespace addon::test {

// The text of the UsageError `call` throws; "(accepted)" when it throws none.
template <class Call>
std::string Refusal(Call call) {
  try {
    call();
  } catch (const pack::UsageError& e) {
    return e.what();
  }
  return "(accepted)";
}

}  // namespace addon::test
