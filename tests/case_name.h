#pragma once
// Names each case of a parameterised test by its row's `name`:
// INSTANTIATE_TEST_SUITE_P(Prefix, SomeTest, testing::Values(...), case_name);

#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& case_info) const {
    return std::string(case_info.param.name);
  }
};

inline constexpr CaseName case_name;
