// RowName: names each test of a table-driven suite after its row's `name`, as the last
// argument of INSTANTIATE_TEST_SUITE_P.
#pragma once

#include <string>

namespace e2e {

struct RowName {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param.name;
  }
};

}  // namespace e2e
