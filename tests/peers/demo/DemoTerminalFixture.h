#pragma once
// The fixture of the demo's tests that run the terminal in their own process against the
// launcher's peers and home.

#include <memory>
#include <string>

#include "app/layers/CNUVRODlg.h"
#include "libs/mevik/render/MevikRender.h"
#include "media/channels/CAVChannelManager.h"
#include "peers/demo/DemoDirectory.h"
#include "peers/demo/DemoLauncherProcess.h"
#include "platform/PathResolver.h"
#include "support/QtTestEnvironment.h"

#include <gtest/gtest.h>

namespace demotest {

class DemoLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadDemoDirectory(Source("/tests/peers/demo/sample-directory.txt"), &m_dir, &error)) << error;
    }
    void TearDown() override {
        if (m_dlg) {
            m_dlg->DestroyWindow();
            m_dlg.reset();
            PumpFor(50);
        }
        SetAVManagerFactory(nullptr);
        SetDataRootOverride("");
    }
    // The terminal as the program starts it, in the demo's home, in this process.
    void StartTerminal(const std::string& home) {
        SetDataRootOverride(home);
        SetAVManagerFactory(&CreateDefaultAVManager);
        InitMevikRender();
        m_dlg = std::make_unique<CNUVRODlg>(nullptr);
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
    }
    DemoDirectory m_dir;
    std::unique_ptr<CNUVRODlg> m_dlg;
};

}  // namespace demotest
