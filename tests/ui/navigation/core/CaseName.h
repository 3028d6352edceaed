#pragma once
// Test names from the descriptions of table rows: letters and digits, the rest as '_'.

#include <cctype>
#include <string>

#include <gtest/gtest.h>

template <typename Row>
std::string CaseName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}
