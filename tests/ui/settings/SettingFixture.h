#pragma once
// The settings window and its pages against a data folder of their own, with a keyboard
// manager of the test's and an owner window that records the notices posted to it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/NuvroMessages.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/PathResolver.h"
#include "platform/window/CWnd.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/NoticeRecorder.h"

namespace settingtest {

// The settings window's owner: big enough for the window, recording its notices.
class RecordingOwner : public NoticeRecorder {
public:
    RecordingOwner() : NoticeRecorder(800, 600) {}
};

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nuvro-setting-XXXXXX";
        m_root = mkdtemp(pattern);
        SetDataRootOverride(m_root);
        ReloadLanguage();
        m_previousManager = g_pHotkeyManager;
        g_pHotkeyManager = &m_manager;
    }
    void TearDown() override {
        PumpFor(20);
        g_pHotkeyManager = m_previousManager;
        SetDataRootOverride("");
        ReloadLanguage();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    std::string DataFile(const char* name) const { return m_root + "/data/" + name; }
    // The whole file, or "" when it does not exist.
    std::string ReadFile(const char* name) const {
        std::ifstream f(DataFile(name), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    void WriteFile(const char* name, const std::string& text) const {
        std::filesystem::create_directories(m_root + "/data");
        std::ofstream(DataFile(name), std::ios::binary) << text;
    }

    std::string m_root;
    CHotkeyManager m_manager;
    CHotkeyManager* m_previousManager = nullptr;
};

}  // namespace settingtest
