#pragma once
// Test texts are written in UTF-8 and turned into the CP1251 bytes the helpers work on, by the
// project's own codec.
#include <gtest/gtest.h>

#include <string>

#include "util/Cp1251.h"

inline std::string Cp1251(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(kodrun::Cp1251FromUtf8(utf8, out)) << utf8;
    return out;
}
