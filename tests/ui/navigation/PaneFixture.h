#pragma once
// The navigation pane as the main window makes it, with a recording main window over a
// session chain, the keyboard manager on a window that receives WM_HOTKEY, and a data folder
// of its own for "data\nuvro.ini".

#include "ui/trees/TreeTestHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"
#include "support/QtTestEnvironment.h"
#include "ui/navigation/CDialogControl.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/TreeImages.h"

class PaneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataRootOverride(m_dir.Path());
        ASSERT_TRUE(BuildTreeImageList());
        ASSERT_TRUE(m_main.Create("", WS_POPUP, RECT{0, 0, 300, 640}, nullptr));
        m_keys = std::make_unique<ChainWindow>(chain);
        chain.SetOwn(1, 1000);
    }
    void TearDown() override {
        pane.reset();
        m_keys.reset();
    }
    // Creates the pane; [MainTree] index as given first (-100: none stored).
    void OpenPane(int storedIndex = -100) {
        if (storedIndex != -100) {
            IniWriteInt(ResolvePath("data\\nuvro.ini"), "MainTree", "index", storedIndex);
        } else {
            std::remove(ResolvePath("data\\nuvro.ini").c_str());
        }
        pane = std::make_unique<CDialogMainTree>(&host);
        ASSERT_TRUE(pane->Create(IDD_MAIN_TREE, &m_main));
        pane->MoveWindow(0, 0, 260, 600);
        pane->ShowWindow(SW_SHOW);
        m_main.ShowWindow(SW_SHOW);
    }
    int StoredIndex() { return IniReadInt(ResolvePath("data\\nuvro.ini"), "MainTree", "index", -1); }
    void Key(UINT key) { m_keys->SendMessage(WM_HOTKEY, key, 0); }
    CHotkeyManager& Manager() { return m_keys->manager; }

    TestTempDir m_dir;
    TreeTestChain chain;
    RecordingNavHost host{&chain};
    std::unique_ptr<CDialogMainTree> pane;

private:
    CWnd m_main;
    std::unique_ptr<ChainWindow> m_keys;
};
