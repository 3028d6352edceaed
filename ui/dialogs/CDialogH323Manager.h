#pragma once
// The H.323 endpoint dialog: adds a conference endpoint of another make or protocol to the
// meeting's endpoint list, or edits one (protocol, vendor, name, address). OK sends the add or
// modify request through the main window's meeting side (CCMSMeetingMgr) and closes; closing
// posts (DLGCODE_H323_MANAGER, 0) to the main window, which destroys the dialog. While it
// exists letter shortcuts are suspended (the keyboard manager's text-input flag).
//
// UI thread only.

#include "cms/CMSH323Records.h"
#include "framework/window/CQZDialog.h"

constexpr UINT IDD_H323_MANAGER = 17118;
constexpr UINT IDC_H323_PROTOCOL = 452;
constexpr UINT IDC_H323_CHANNELS = 1149;
constexpr UINT IDC_H323_MCU_STREAM = 1148;
constexpr UINT IDC_H323_PORT = 1071;
constexpr UINT IDC_H323_VENDOR = 451;
constexpr UINT IDC_H323_NAME = 1143;
constexpr UINT IDC_H323_ADDRESS = 1145;
// The name edit's text is cut to this many characters, the address to 62.
constexpr int H323_NAME_CHARS = 30;
constexpr int H323_ADDRESS_CHARS = 62;

// The record OK sends, from the dialog's fields: `nameUtf8` cut to H323_NAME_CHARS characters
// and converted into the ANSI name field (at most 31 bytes, cut on a character boundary,
// terminated), `addressUtf8` cut to H323_ADDRESS_CHARS characters and kept within its 64
// bytes with its terminator; port 1720 and two channels. The other fields come from `base`.
// False (nothing to send) for an empty name or address.
bool BuildH323Record(const tag_H323_ENDPOINT_INFO& base, int protocol, int vendor, const std::string& nameUtf8,
                     const std::string& addressUtf8, tag_H323_ENDPOINT_INFO* out);

class CDialogH323Manager : public CQZDialog {
public:
    // In add mode with a zero record.
    explicit CDialogH323Manager(CWnd* mainWnd);
    ~CDialogH323Manager() override;

    // Edit mode with a copy of the endpoint's record; before Create.
    void SetEditRecord(const tag_H323_ENDPOINT_INFO& info);
    bool IsAddMode() const { return m_bAddMode != 0; }
    const tag_H323_ENDPOINT_INFO& GetRecord() const { return m_Info; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnCloseButton() override;
    BOOL DestroyWindow() override;

private:
    BYTE m_bAddMode = 1;
    tag_H323_ENDPOINT_INFO m_Info{};
    bool m_bTextInputSet = false;
    bool m_bClosed = false;
};
