#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// GoogleTest names for table rows: the row's `name` with every character but letters
// and digits turned into "_", then the row's index (names must be unique and plain).
template <typename T>
std::string RowName(const ::testing::TestParamInfo<T> &info)
{
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}
