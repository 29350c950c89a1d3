#pragma once
// A test with a fresh temporary folder of its own (removed afterwards) and small helpers to lay
// out and inspect files in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tests/support/TempFolder.h"

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::make_unique<kodrun::test::TempFolder>("util");
        dir_ = folder_->path() + "/";
    }
    void TearDown() override { folder_.reset(); }

    // The full name of an entry in the folder.
    std::string At(const std::string& name) const { return dir_ + name; }

    static void WriteBytes(const std::string& path, const std::string& bytes) {
        kodrun::test::WriteBytes(path, bytes);
    }
    static std::string ReadBytes(const std::string& path) { return kodrun::test::ReadBytes(path); }
    // Names of the entries in a folder (the test's folder by default).
    std::set<std::string> Entries(const std::string& folder = {}) const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? dir_ : folder))
            names.insert(e.path().filename().string());
        return names;
    }

    std::unique_ptr<kodrun::test::TempFolder> folder_;
    std::string dir_;  // ends in '/'
};
