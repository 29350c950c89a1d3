#pragma once
// A fresh folder under the system's temporary folder for one test, removed afterwards, with
// small helpers to lay out and inspect files in it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string pattern =
            (std::filesystem::temp_directory_path() / "kodrun-util-XXXXXX").string();
        std::string buffer = pattern;
        ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
        dir_ = buffer + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The full name of an entry in the folder.
    std::string At(const std::string& name) const { return dir_ + name; }

    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names of the entries in a folder (the test's folder by default).
    std::set<std::string> Entries(const std::string& folder = {}) const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? dir_ : folder))
            names.insert(e.path().filename().string());
        return names;
    }

    std::string dir_;  // ends in '/'
};
