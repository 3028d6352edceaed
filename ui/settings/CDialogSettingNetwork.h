#pragma once
// The network page of the settings window. The upper half shows the addressing of this
// machine's Ethernet adapters (address, mask, gateway, first DNS server, automatic or fixed)
// and changes none of it: the radios only enable or disable the four address edits. The
// lower half edits the management-server login of "data\login.ini" through the login
// form's accessors; saving is explicit (button 1, Enter on it), closing keeps the file as
// it was. The page stays open after saving.
//
// UI thread only.

#include <memory>
#include <vector>

#include "platform/IpConfig.h"
#include "ui/settings/CDialogSettingPage.h"

constexpr UINT IDD_SETTING_NETWORK = 17095;
constexpr UINT IDC_NETWORK_ADAPTER = 1014;
constexpr UINT IDC_NETWORK_AUTOMATIC = 1006;
constexpr UINT IDC_NETWORK_FIXED = 1007;
constexpr UINT IDC_NETWORK_ADDRESS = 1048;
constexpr UINT IDC_NETWORK_MASK = 1049;
constexpr UINT IDC_NETWORK_GATEWAY = 1050;
constexpr UINT IDC_NETWORK_DNS = 1051;
constexpr UINT IDC_NETWORK_APPLY = 1012;
constexpr UINT IDC_NETWORK_SERVER = 1008;
constexpr UINT IDC_NETWORK_ACCOUNT = 1009;
constexpr UINT IDC_NETWORK_PASSWORD = 1047;
constexpr UINT IDC_NETWORK_AUTO_LOGIN = 1035;
constexpr UINT IDC_NETWORK_MD5 = 1156;

class CDialogSettingNetwork : public CDialogSettingPage {
public:
    explicit CDialogSettingNetwork(CWnd* parent);

    // Before the page is created: where the adapters come from (borrowed, it outlives the
    // page); null reads this machine's.
    void SetIpConfigProvider(IIpConfigProvider* provider) { m_pIpConfig = provider; }

    BOOL OnInitDialog() override;
    // Save: button 1 and Enter on it.
    void OnOK() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Enter selects on the radios, toggles automatic login, saves on the save button.
    void PressControl(int index) override;
    // Every item keeps Up and Down; Left and Right always move the focus.
    bool WantUpDownKeys(int index) override;
    bool WantLeftRightKeys(int index) override;

    // Shows listed adapter `index` (from loading and from a selection in 1014); an index
    // outside the list changes nothing.
    void ShowAdapter(int index);
    int GetAdapterCount() const { return m_nAdapterCount; }
    bool IsPasswordEdited() const { return m_bPasswordEdited != 0; }

    // Members after the controls, in the page's order.
    int m_nAddressMode = -1;   // radio group 1006/1007: 0 automatic (DHCP), 1 fixed
    int m_bMD5Password = 1;    // check box 1156
    std::vector<tag_IP_ADAPTER> m_Adapters;  // the provider's answer, owned
    const tag_IP_ADAPTER* m_pAdapterTable[10] = {};  // the listed ones, into m_Adapters
    int m_nAdapterCount = 0;
    BYTE m_bPasswordEdited = 0;  // the user's own edits of the password only

private:
    // Controls → members (true) or members → controls (false): the radios and 1156.
    void UpdateData(bool fromControls);
    void EnableAddressEdits(bool enable);
    void OnAddressRadio(UINT id);
    void LoadAdapters();
    IIpConfigProvider* Provider();

    IIpConfigProvider* m_pIpConfig = nullptr;
};
