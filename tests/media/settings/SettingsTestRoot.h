/*
 * Gives a test a fresh directory named from the process id and test name, points the data root and
 * key folder into it while the object lives, and reads or writes the ini file there as raw bytes.
 */
#pragma once
// A data root and a protected-store key folder of the test's own, removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/PathResolver.h"
#include "platform/ProtectedStore.h"

class SettingsTestRoot {
public:
    SettingsTestRoot() {
        const char* tmp = std::getenv("NUVRO_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? info->name() : "x";
        for (char& c : name) {
            // Parameterized test names contain slashes, which would nest directories: Case/0
            // becomes Case_0.
            if (c == '/') c = '_';
        }
        root = std::filesystem::path(tmp ? tmp : "/tmp") /
               ("settings-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(root);
        // Only data is made here, so a test starts with neither an ini file nor a key folder.
        std::filesystem::create_directories(root / "data");
        SetDataRootOverride(root.string());
        SetProtectedStoreKeyDir((root / "key").string());
    }
    ~SettingsTestRoot() {
        // Both overrides are cleared before the directory they point into goes.
        SetDataRootOverride("");
        SetProtectedStoreKeyDir("");
        std::filesystem::remove_all(root);
    }

    std::filesystem::path Ini() const { return root / "data" / "nuvro.ini"; }
    std::string ReadIni() const {
        std::ifstream in(Ini(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteIni(const std::string& text) const {
        std::ofstream(Ini(), std::ios::binary) << text;
    }

    std::filesystem::path root;
};
