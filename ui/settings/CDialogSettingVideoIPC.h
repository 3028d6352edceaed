#pragma once
// The network-camera dialog of the video page: camera type, camera channel, stream,
// address, port, account and password of one channel's network camera. Modal, with a
// 180-second automatic cancel. In local mode it reads and writes "data\nuvro.ini" (the
// password kept protected there); in remote mode it edits the page's copy of a member's
// block, which the page's save sends. The port is 0..65535 everywhere (digits only).
//
// UI thread only.

#include "framework/window/CQZDialog.h"
#include "media/settings/RemoteSettingRecords.h"

constexpr UINT IDD_SETTING_VIDEO_IPC = 17098;
constexpr UINT IDC_IPC_TYPE = 1074;
constexpr UINT IDC_IPC_CHANNEL = 1075;
constexpr UINT IDC_IPC_STREAM = 1076;
constexpr UINT IDC_IPC_ADDRESS = 1070;
constexpr UINT IDC_IPC_PORT = 1071;
constexpr UINT IDC_IPC_ACCOUNT = 1009;
constexpr UINT IDC_IPC_PASSWORD = 1047;
constexpr UINT IDC_IPC_TEST = 10003;

class CDialogSettingVideoIPC : public CQZDialog {
public:
    explicit CDialogSettingVideoIPC(CWnd* parent);
    ~CDialogSettingVideoIPC() override;

    // Set before DoModal.
    int m_nChannelIndex = 0;
    // Borrowed from the page: its copy of a member's block; null in local mode.
    tag_REMOTE_VIDEO_SETTING* m_pRemoteVideo = nullptr;

    BOOL OnInitDialog() override;
    // Stores the values (block or file), then closes.
    void OnOK() override;
    void OnCloseButton() override;
    void PressControl(int index) override;
    bool WantLeftRightKeys(int index) override;
    BOOL DestroyWindow() override;
};
