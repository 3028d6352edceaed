// The network page: each login key's default and stored value reach its control and come
// back from a save, closing without saving leaves the file as it was, the password is stored
// protected in the form the hash rule gives, and the upper half shows what the adapter
// provider answers without changing anything.
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>
#include <QTest>

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/ProtectedStore.h"
#include "platform/window/Controls.h"
#include "platform/window/ListControls.h"
#include "framework/runtime/MD5.h"
#include "ui/login/core/LoginIni.h"
#include "ui/settings/CDialogSetting.h"
#include "ui/settings/CDialogSettingNetwork.h"
#include "ui/settings/NetworkPageLogic.h"
#include "ui/settings/SettingFixture.h"

namespace {

using settingtest::DataFolderTest;
using settingtest::RecordingOwner;

tag_IP_ADAPTER Adapter(const std::string& name, bool dhcp, int n = 1) {
    tag_IP_ADAPTER a;
    a.description = name;
    a.ethernet = true;
    a.dhcp = dhcp;
    a.address = "10.0." + std::to_string(n) + ".2";
    a.mask = "255.255.255.0";
    a.gateway = "10.0." + std::to_string(n) + ".1";
    return a;
}

// Fixture that runs one page on a recording owner and a table of made-up adapters. A test first
// writes its ini files and fills m_adapters, then calls Open, because the stored values and the
// adapters are expected in the controls as soon as the page is up.
class NetworkPage : public DataFolderTest {
protected:
    // The page goes first, while the base fixture's set-up still stands. A test that has already
    // closed the page itself loses nothing here, since Close then finds m_page empty.
    void TearDown() override {
        Close();
        DataFolderTest::TearDown();
    }
    void Open() {
        m_owner.ShowWindow(SW_SHOW);
        m_page = std::make_unique<CDialogSettingNetwork>(&m_owner);
        // The provider is handed over before CreatePage, so the page is created with the test's
        // table already in place and not with the adapters of the machine.
        m_page->SetIpConfigProvider(&m_adapters);
        // A failure leaves only Open, with m_page still set, so TearDown destroys whatever was
        // created.
        ASSERT_TRUE(m_page->CreatePage());
        m_page->ShowPage();
    }
    void Close() {
        // Makes a second call harmless. The window is destroyed while its object still lives, and
        // only then is the object freed. OnOK is not called, so this is the way to leave the page
        // without saving.
        if (m_page) {
            m_page->DestroyWindow();
            m_page.reset();
        }
    }
    std::string Text(UINT id) { return m_page->GetDlgItemText(id); }
    // Gives a plain 1 or 0, so a result can be compared with the atoi of a table value, or two
    // radios can be added up to see that neither is set.
    int Checked(UINT id) { return m_page->IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0; }
    bool Enabled(UINT id) { return m_page->GetDlgItem(id)->IsWindowEnabled() != 0; }
    CComboBox* AdapterCombo() { return dynamic_cast<CComboBox*>(m_page->GetDlgItem(IDC_NETWORK_ADAPTER)); }
    // The stored password after unprotecting, and whether the file held it protected.
    std::string StoredPassword(bool* wasProtected) {
        // Reads the file and not the control, so it sees what OnOK wrote. The protected mark is
        // taken from the raw value before it is unprotected, as the clear text no longer tells.
        // The pointer must not be null.
        const std::string raw = IniReadString(DataFile("login.ini"), "network", "LoginPassword", "");
        *wasProtected = IsProtected(raw);
        std::string clear;
        EXPECT_TRUE(UnprotectString(raw, &clear));
        return clear;
    }
    // Enters text through key events, as a user does, because the password tests depend on the
    // page noticing the edit. The old text is selected and deleted first, so the new text replaces
    // it, and a length limit on the edit applies to the typed keys as well.
    void Type(UINT id, const char* text) {
        auto* e = qobject_cast<QLineEdit*>(m_page->GetDlgItem(id)->GetWidget());
        ASSERT_NE(e, nullptr);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }

    // Members are destroyed in reverse order, so the page, declared last, goes before the owner
    // and the provider it was given pointers to.
    RecordingOwner m_owner;
    CTableIpConfig m_adapters;
    std::unique_ptr<CDialogSettingNetwork> m_page;
};

// 125 letters and ":99" make 128 characters, one more than the 127 that are kept; the second
// string is what remains of the first. The table rows hold only c_str() pointers into both, so
// they must live as long as the tests run.
const std::string kServer130 = std::string(125, 's') + ":99";
const std::string kServer127 = std::string(125, 's') + ":9";

// One row follows one key through a full round: what the files hold, what the control shows, what
// is put in, and what the file holds after saving. The last two differ when the text is cut.
struct LoginKeyCase {
    const char* what;
    const char* section;
    const char* key;
    const char* loginIni;    // the value in "data\login.ini", null: absent
    const char* programIni;  // the same key in "data\nuvro.ini" [network], null: absent
    UINT control;
    const char* shown;       // edit text, or "0"/"1" for a check box
    const char* changeTo;
    const char* saved;       // in "data\login.ini" after saving
};

// Test names carry the row name, not its bytes.
void PrintTo(const LoginKeyCase& c, std::ostream* os) { *os << c.what; }

class NetworkPageKeys : public NetworkPage, public ::testing::WithParamInterface<LoginKeyCase> {};

TEST_P(NetworkPageKeys, ShowsTheStoredValueAndSavesTheShownOne) {
    const LoginKeyCase& c = GetParam();
    // Null leaves the key out, while an empty string writes the key with no value. The
    // account_falls_back row uses the latter to show that an empty value also gives way to the
    // program file.
    if (c.loginIni != nullptr) {
        ASSERT_TRUE(IniWriteString(DataFile("login.ini"), c.section, c.key, c.loginIni));
    }
    if (c.programIni != nullptr) {
        ASSERT_TRUE(IniWriteString(DataFile("nuvro.ini"), "network", c.key, c.programIni));
    }
    Open();
    // Check boxes and edits share the table; for these two controls the row's texts are read as
    // numbers, with "0" for unchecked and "1" for checked.
    const bool box = c.control == IDC_NETWORK_AUTO_LOGIN || c.control == IDC_NETWORK_MD5;
    if (box) {
        EXPECT_EQ(Checked(c.control), atoi(c.shown));
        m_page->CheckDlgButton(c.control, atoi(c.changeTo) != 0 ? BST_CHECKED : BST_UNCHECKED);
    } else {
        EXPECT_EQ(Text(c.control), c.shown);
        m_page->SetDlgItemText(c.control, c.changeTo);
    }
    m_page->OnOK();
    // The default "<absent>" keeps a key that was never written apart from one saved empty.
    EXPECT_EQ(IniReadString(DataFile("login.ini"), c.section, c.key, "<absent>"), c.saved);
    // Read back: a page opened afresh shows what was saved.
    Close();
    Open();
    if (box) {
        EXPECT_EQ(Checked(c.control), atoi(c.changeTo));
    } else {
        // Compared with the saved text and not with changeTo, since an overlong entry comes back
        // in its cut form.
        EXPECT_EQ(Text(c.control), c.saved);
    }
}

// The server rows show the order of sources: the login file's own value, then the program file's,
// then empty. In account_cut_at_29 the 36 characters entered are 26 letters and 10 digits, so the
// letters and "012" remain. The row names become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, NetworkPageKeys,
    ::testing::Values(
        LoginKeyCase{"server_default_empty", "network", "ServerIPAddress", nullptr, nullptr, IDC_NETWORK_SERVER, "", "10.1.1.1:9901", "10.1.1.1:9901"},
        LoginKeyCase{"server_falls_back", "network", "ServerIPAddress", nullptr, "192.0.2.9", IDC_NETWORK_SERVER, "192.0.2.9", "192.0.2.10", "192.0.2.10"},
        LoginKeyCase{"server_own_wins", "network", "ServerIPAddress", "192.0.2.1", "192.0.2.9", IDC_NETWORK_SERVER, "192.0.2.1", "192.0.2.1", "192.0.2.1"},
        LoginKeyCase{"server_cut_at_127", "network", "ServerIPAddress", nullptr, nullptr, IDC_NETWORK_SERVER, "", kServer130.c_str(), kServer127.c_str()},
        LoginKeyCase{"account_default_empty", "network", "LoginAccount", nullptr, nullptr, IDC_NETWORK_ACCOUNT, "", "alice", "alice"},
        LoginKeyCase{"account_falls_back", "network", "LoginAccount", "", "bob", IDC_NETWORK_ACCOUNT, "bob", "carol", "carol"},
        LoginKeyCase{"account_cut_at_29", "network", "LoginAccount", nullptr, nullptr, IDC_NETWORK_ACCOUNT, "", "abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz012"},
        LoginKeyCase{"auto_login_default_off", "network", "AutoLoginServer", nullptr, nullptr, IDC_NETWORK_AUTO_LOGIN, "0", "1", "1"},
        LoginKeyCase{"auto_login_stored_on", "network", "AutoLoginServer", "1", nullptr, IDC_NETWORK_AUTO_LOGIN, "1", "0", "0"},
        LoginKeyCase{"md5_default_off", "connect", "IsMD5Password", nullptr, nullptr, IDC_NETWORK_MD5, "0", "1", "1"},
        LoginKeyCase{"md5_stored_on", "connect", "IsMD5Password", "1", nullptr, IDC_NETWORK_MD5, "1", "0", "0"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(NetworkPage, ClosingWithoutSavingKeepsTheFileByteForByte) {
    // The password is stored readable and the lines end in CR LF, so a write by loading or closing
    // would show: a save would store the password protected. Each login control is changed below,
    // so that there is something to lose.
    const std::string initial =
        "[network]\r\nServerIPAddress=192.0.2.1\r\nLoginAccount=alice\r\nLoginPassword=legacy\r\n"
        "AutoLoginServer=1\r\n[connect]\r\nIsMD5Password=0\r\n";
    WriteFile("login.ini", initial);
    Open();
    m_page->SetDlgItemText(IDC_NETWORK_SERVER, "198.51.100.1");
    m_page->SetDlgItemText(IDC_NETWORK_ACCOUNT, "mallory");
    Type(IDC_NETWORK_PASSWORD, "other");
    m_page->CheckDlgButton(IDC_NETWORK_AUTO_LOGIN, BST_UNCHECKED);
    m_page->CheckDlgButton(IDC_NETWORK_MD5, BST_CHECKED);
    Close();
    EXPECT_EQ(ReadFile("login.ini"), initial);
}

// The value after unprotecting, for each hashing × edited × length: an untouched stored
// hash stays, anything else hashed with hashing on; the typed text with hashing off.
struct PasswordCase {
    const char* what;
    bool hashing;
    bool edited;  // typed by the user rather than loaded
    const char* password;
    bool hashed;  // the file holds MD5ShortHex(password) rather than password
};

// Test names carry the row name, not its bytes.
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.what; }

class NetworkPagePasswords : public NetworkPage, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(NetworkPagePasswords, SavesTheFormTheHashRuleGives) {
    const PasswordCase& c = GetParam();
    ASSERT_TRUE(WriteIsMD5Password(c.hashing));
    // Rows with typing start from a different stored password, so the expected result can only
    // come from the typed text.
    ASSERT_TRUE(WriteLoginPassword(c.edited ? "stored-before" : c.password));
    Open();
    // Checked only with hashing on. With hashing off, loading does set the edited flag, as
    // LoadedEditedFlagIsTheInverseOfHashing shows.
    EXPECT_FALSE(m_page->IsPasswordEdited() && c.hashing) << "loading marked the password edited";
    if (c.edited) {
        Type(IDC_NETWORK_PASSWORD, c.password);
        EXPECT_TRUE(m_page->IsPasswordEdited());
    }
    m_page->OnOK();
    bool wasProtected = false;
    const std::string expected = c.hashed ? std::string(MD5ShortHex(c.password)) : std::string(c.password);
    EXPECT_EQ(StoredPassword(&wasProtected), expected);
    EXPECT_TRUE(wasProtected);
    // Searches the whole file and not just the password key, so a readable copy under another key
    // would be found too.
    EXPECT_EQ(ReadFile("login.ini").find(c.password), std::string::npos) << "a readable password in the file";
}

// With hashing on, an untouched text of 16 characters is taken for a finished hash; hashing it
// again would store the hash of a hash. The same 16 characters typed by the user are a password
// and are hashed, and an untouched text of another length, such as "short", is hashed too.
INSTANTIATE_TEST_SUITE_P(
    Table, NetworkPagePasswords,
    ::testing::Values(
        // 16 characters, as a stored short MD5 string is.
        PasswordCase{"on_untouched_16_kept", true, false, "0123456789abcdef", false},
        PasswordCase{"on_untouched_short_hashed", true, false, "short", true},
        PasswordCase{"on_typed_16_hashed", true, true, "0123456789abcdef", true},
        PasswordCase{"on_typed_short_hashed", true, true, "secret", true},
        PasswordCase{"off_untouched_16_kept", false, false, "0123456789abcdef", false},
        PasswordCase{"off_untouched_short_kept", false, false, "short", false},
        PasswordCase{"off_typed_16_kept", false, true, "fedcba9876543210", false},
        PasswordCase{"off_typed_short_kept", false, true, "secret", false},
        // The edit gives at most 19 characters to the save.
        PasswordCase{"off_typed_cut_at_19", false, true, "abcdefghijklmnopqrs", false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(NetworkPage, PasswordLongerThan19IsCutBeforeHashing) {
    ASSERT_TRUE(WriteIsMD5Password(true));
    Open();
    // Of the 26 letters typed, a to s are kept. The hash must be that of these 19, since a hash
    // over all 26 would be a different one.
    Type(IDC_NETWORK_PASSWORD, "abcdefghijklmnopqrstuvwxyz");
    m_page->OnOK();
    bool wasProtected = false;
    EXPECT_EQ(StoredPassword(&wasProtected), MD5ShortHex("abcdefghijklmnopqrs"));
}

// Nothing is typed here: opening the page and saving is enough to turn a readable entry into a
// protected one. Hashing is off, so the password itself must come back unchanged.
TEST_F(NetworkPage, LegacyReadablePasswordIsStoredProtectedAtTheNextSave) {
    WriteFile("login.ini", "[network]\r\nLoginPassword=plainold\r\n[connect]\r\nIsMD5Password=0\r\n");
    Open();
    EXPECT_EQ(Text(IDC_NETWORK_PASSWORD), "plainold");
    m_page->OnOK();
    bool wasProtected = false;
    EXPECT_EQ(StoredPassword(&wasProtected), "plainold");
    EXPECT_TRUE(wasProtected);
    EXPECT_EQ(ReadFile("login.ini").find("plainold"), std::string::npos);
}

TEST_F(NetworkPage, PasswordThatDoesNotDecryptShowsEmptyAndNotTheFallback) {
    WriteFile("login.ini", "[network]\r\nLoginPassword=nvp1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n");
    // The program file holds a password as well, so a page that treated a failed unprotect like a
    // missing key would show "fromprogram".
    WriteFile("nuvro.ini", "[network]\r\nLoginPassword=fromprogram\r\n");
    Open();
    EXPECT_EQ(Text(IDC_NETWORK_PASSWORD), "");
}

// The counterpart of the test above: with no password in the login file, the program file's
// readable one is shown.
TEST_F(NetworkPage, PasswordFallsBackToTheProgramFile) {
    WriteFile("nuvro.ini", "[network]\r\nLoginPassword=fromprogram\r\n");
    Open();
    EXPECT_EQ(Text(IDC_NETWORK_PASSWORD), "fromprogram");
}

// The upper half through the table provider.
TEST_F(NetworkPage, TwelveEthernetAdaptersListTheFirstTenAndSkipBluetoothAndWireless) {
    tag_IP_ADAPTER wireless = Adapter("wlan0", false);
    // Three adapters are left out for three different reasons: not ethernet, marked as Bluetooth,
    // and wired without the mark but with Bluetooth in its name. They stand ahead of the others,
    // so the test also shows that skipped adapters don't use up any of the ten places.
    wireless.ethernet = false;
    tag_IP_ADAPTER pan = Adapter("bnep0", false);
    pan.bluetooth = true;
    tag_IP_ADAPTER named = Adapter("Bluetooth PAN", false);
    m_adapters.adapters = {wireless, pan, named};
    for (int i = 0; i < 12; ++i) {
        m_adapters.adapters.push_back(Adapter("eth" + std::to_string(i), false, i));
    }
    Open();
    // Of the twelve wired adapters eth0 to eth9 stay and eth10 and eth11 are dropped. The count is
    // asserted because the loop below reads each of the ten entries.
    ASSERT_EQ(m_page->GetAdapterCount(), 10);
    ASSERT_EQ(AdapterCombo()->GetCount(), 10);
    for (int i = 0; i < 10; ++i) {
        std::string name;
        AdapterCombo()->GetLBText(i, name);
        EXPECT_EQ(name, "eth" + std::to_string(i));
    }
    EXPECT_EQ(AdapterCombo()->GetCurSel(), 0);
    EXPECT_EQ(Text(IDC_NETWORK_ADDRESS), "10.0.0.2");
}

// A stored index and a number of adapters, with the list entry that must end up selected; -1
// stands for no selection.
struct AdapterIndexCase {
    const char* what;
    const char* storedIndex;  // [network] IPAdapterIndex of "data\nuvro.ini", null: absent
    int adapters;
    int selected;
};

// Test names carry the row name, not its bytes.
void PrintTo(const AdapterIndexCase& c, std::ostream* os) { *os << c.what; }

class NetworkPageIndex : public NetworkPage, public ::testing::WithParamInterface<AdapterIndexCase> {};

TEST_P(NetworkPageIndex, StoredIndexIsClampedToTheList) {
    const AdapterIndexCase& c = GetParam();
    if (c.storedIndex != nullptr) {
        WriteFile("nuvro.ini", std::string("[network]\r\nIPAdapterIndex=") + c.storedIndex + "\r\n");
    }
    for (int i = 0; i < c.adapters; ++i) {
        m_adapters.adapters.push_back(Adapter("eth" + std::to_string(i), false, i));
    }
    m_adapters.dns = "10.9.9.9";
    // Taken before Open, so the comparison at the end catches a write by opening as well as one by
    // saving.
    const std::string before = ReadFile("nuvro.ini");
    Open();
    EXPECT_EQ(AdapterCombo()->GetCurSel(), c.selected);
    if (c.selected >= 0) {
        EXPECT_EQ(Text(IDC_NETWORK_ADDRESS), "10.0." + std::to_string(c.selected) + ".2");
        EXPECT_EQ(Text(IDC_NETWORK_MASK), "255.255.255.0");
        EXPECT_EQ(Text(IDC_NETWORK_GATEWAY), "10.0." + std::to_string(c.selected) + ".1");
        EXPECT_EQ(Text(IDC_NETWORK_DNS), "10.9.9.9");
    } else {
        for (UINT id : {IDC_NETWORK_ADDRESS, IDC_NETWORK_MASK, IDC_NETWORK_GATEWAY, IDC_NETWORK_DNS}) {
            EXPECT_EQ(Text(id), "") << id;
        }
        // With no adapter neither radio may be set, so the sum must be 0.
        EXPECT_EQ(Checked(IDC_NETWORK_AUTOMATIC) + Checked(IDC_NETWORK_FIXED), 0);
    }
    m_page->OnOK();
    // The index is only read.
    EXPECT_EQ(ReadFile("nuvro.ini"), before);
}

// With three adapters the valid entries are 0 to 2, so 7 becomes 2 and -3 becomes 0. With no
// adapters there is nothing to clamp to, and the selection is -1 even though 1 is stored.
INSTANTIATE_TEST_SUITE_P(
    Table, NetworkPageIndex,
    ::testing::Values(AdapterIndexCase{"absent_first", nullptr, 3, 0},
                      AdapterIndexCase{"inside", "2", 3, 2},
                      AdapterIndexCase{"past_the_count", "7", 3, 2},
                      AdapterIndexCase{"negative", "-3", 3, 0},
                      AdapterIndexCase{"no_adapter", "1", 0, -1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(NetworkPage, FailingProviderLeavesTheUpperHalfEmptyAndTheLoginPartWorks) {
    m_adapters.adapters = {Adapter("eth0", false)};
    m_adapters.dns = "10.9.9.9";
    // The table is filled and then told to fail, so the empty fields can only come from the
    // failure and not from an empty answer.
    m_adapters.fail = true;
    WriteFile("login.ini", "[network]\r\nLoginAccount=alice\r\n");
    Open();
    EXPECT_EQ(AdapterCombo()->GetCount(), 0);
    EXPECT_EQ(m_page->GetAdapterCount(), 0);
    EXPECT_EQ(Text(IDC_NETWORK_ADDRESS), "");
    EXPECT_EQ(Text(IDC_NETWORK_DNS), "");
    EXPECT_EQ(Text(IDC_NETWORK_ACCOUNT), "alice");
    m_page->SetDlgItemText(IDC_NETWORK_SERVER, "192.0.2.77");
    m_page->OnOK();
    char server[64];
    ReadLoginServer(server, sizeof(server));
    EXPECT_STREQ(server, "192.0.2.77");
}

// The first adapter uses DHCP and the second a fixed address, so the test sees the edits locked at
// the start and opened by choosing the other adapter. It then switches by the radios alone and
// saves.
TEST_F(NetworkPage, AddressEditsAreEnabledOnlyForAFixedAdapterAndNothingIsApplied) {
    m_adapters.adapters = {Adapter("eth0", true, 0), Adapter("eth1", false, 1)};
    Open();
    const UINT edits[] = {IDC_NETWORK_ADDRESS, IDC_NETWORK_MASK, IDC_NETWORK_GATEWAY, IDC_NETWORK_DNS};
    EXPECT_EQ(Checked(IDC_NETWORK_AUTOMATIC), 1);
    EXPECT_EQ(m_page->m_nAddressMode, 0);
    for (UINT id : edits) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    AdapterCombo()->SetCurSel(1);
    // Selecting an entry from code sends no notice in Windows, only a user's choice does, so the
    // test sends it to make the page load the second adapter.
    m_page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NETWORK_ADAPTER, CBN_SELCHANGE), 0);
    EXPECT_EQ(Checked(IDC_NETWORK_FIXED), 1);
    EXPECT_EQ(Checked(IDC_NETWORK_AUTOMATIC), 0);
    EXPECT_EQ(Text(IDC_NETWORK_ADDRESS), "10.0.1.2");
    for (UINT id : edits) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    // The radios only switch the edits.
    m_page->CheckDlgButton(IDC_NETWORK_FIXED, BST_UNCHECKED);
    m_page->CheckDlgButton(IDC_NETWORK_AUTOMATIC, BST_CHECKED);
    // CheckDlgButton sets one button and leaves its neighbour alone, so both states are set by
    // hand before the click message that makes the page switch the edits.
    m_page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NETWORK_AUTOMATIC, BN_CLICKED), 0);
    for (UINT id : edits) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    m_page->CheckDlgButton(IDC_NETWORK_AUTOMATIC, BST_UNCHECKED);
    m_page->CheckDlgButton(IDC_NETWORK_FIXED, BST_CHECKED);
    m_page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NETWORK_FIXED, BN_CLICKED), 0);
    for (UINT id : edits) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    m_page->OnOK();
    // The program file was absent at the start, so its absence after the save shows that neither
    // the adapter choice nor the address mode was stored.
    EXPECT_FALSE(std::filesystem::exists(DataFile("nuvro.ini")));
    // The provider's adapters are untouched: the page holds its own copy.
    EXPECT_TRUE(m_adapters.adapters[0].dhcp);
    EXPECT_FALSE(m_page->GetDlgItem(IDC_NETWORK_APPLY)->IsWindowVisible());
}

TEST_F(NetworkPage, EnterActsOnRadiosAutoLoginAndSave) {
    m_adapters.adapters = {Adapter("eth0", false, 0)};
    Open();
    // Keys go to the manager and not straight to the page, so the page must be its current window
    // before the walk starts.
    m_manager.ActivateWindow(m_page.get());
    ASSERT_EQ(m_manager.GetCurrentWindow(), m_page.get());
    auto walkTo = [this](int index) {
        // Thirty steps are more than two rounds of the 13 items, so an item that can't be reached
        // ends in the failed check below and not in an endless loop.
        for (int guard = 0; guard < 30 && m_page->GetItemIndex() != index; ++guard) {
            // An edit with the focus sets the text-input flag, which keeps the keys for
            // typing; the walk itself is what is tested here.
            m_manager.SetTextInput(false);
            m_manager.OnHotKey(HK_RIGHT, 0);
        }
        ASSERT_EQ(m_page->GetItemIndex(), index);
    };
    walkTo(1);  // automatic addressing
    m_manager.OnHotKey(HK_RETURN, 0);
    EXPECT_EQ(Checked(IDC_NETWORK_AUTOMATIC), 1);
    EXPECT_FALSE(Enabled(IDC_NETWORK_ADDRESS));
    walkTo(2);  // fixed addressing
    m_manager.OnHotKey(HK_RETURN, 0);
    EXPECT_EQ(Checked(IDC_NETWORK_FIXED), 1);
    EXPECT_TRUE(Enabled(IDC_NETWORK_ADDRESS));
    walkTo(11);  // automatic login
    m_manager.OnHotKey(HK_RETURN, 0);
    EXPECT_EQ(Checked(IDC_NETWORK_AUTO_LOGIN), 1);
    // Ticking the box by Enter changes only the control; the file first appears with the save
    // item.
    EXPECT_FALSE(std::filesystem::exists(DataFile("login.ini")));
    walkTo(12);  // save
    m_manager.OnHotKey(HK_RETURN, 0);
    EXPECT_EQ(ReadAutoLoginServer(), 1);
    // Right on the last item wraps to the first; Up and Down stay with every item.
    m_manager.SetTextInput(false);
    // The walk ended on item 12, the last, so one more step must give 0.
    m_manager.OnHotKey(HK_RIGHT, 0);
    EXPECT_EQ(m_page->GetItemIndex(), 0);
    for (int i = 0; i < 13; ++i) {
        EXPECT_TRUE(m_page->WantUpDownKeys(i)) << i;
        EXPECT_FALSE(m_page->WantLeftRightKeys(i)) << i;
    }
}

TEST_F(NetworkPage, DestroyClearsTheTextInputFlagAndFreesTheAdapters) {
    m_adapters.adapters = {Adapter("eth0", false, 0)};
    Open();
    m_manager.ActivateWindow(m_page.get());
    m_manager.SetTextInput(true);
    // Destroys only the window and keeps the object, so its members can still be read below. The
    // reset at the end leaves nothing for TearDown to destroy a second time.
    m_page->DestroyWindow();
    EXPECT_FALSE(m_manager.IsTextInput());
    EXPECT_EQ(m_page->GetAdapterCount(), 0);
    EXPECT_TRUE(m_page->m_Adapters.empty());
    // The pointer table is checked besides the vector, since emptying one does not clear the other
    // and a pointer left behind would lead to freed memory.
    EXPECT_EQ(m_page->m_pAdapterTable[0], nullptr);
    m_page.reset();
}

// The plain load: the edited flag is the inverse of the stored hash flag.
TEST(NetworkLoginLogic, LoadedEditedFlagIsTheInverseOfHashing) {
    // With hashing on, the loaded text may already be a hash and must not count as typed, or the
    // save would hash it again. With hashing off it counts as edited.
    tag_NETWORK_LOGIN_STORED stored;
    stored.md5 = true;
    EXPECT_FALSE(NetworkLoginFromStored(stored).passwordEdited);
    stored.md5 = false;
    EXPECT_TRUE(NetworkLoginFromStored(stored).passwordEdited);
}

TEST(NetworkLoginLogic, CutsOnACharacterBoundary) {
    // Two-byte GBK characters: a cut at an odd length drops the half character.
    const std::string two = AnsiLiteral("帐号帐号");
    // Four characters at two bytes each. This makes sure the literal really was converted, as the
    // same text takes 12 bytes in UTF-8.
    ASSERT_EQ(two.size(), 8u);
    // Five bytes would end inside the third character, so only the first two, 4 bytes, are kept. A
    // limit equal to the length cuts nothing.
    EXPECT_EQ(NetworkCutText(two, 5).size(), 4u);
    EXPECT_EQ(NetworkCutText(two, 8), two);
}

}  // namespace

// The settings window's second tab is the network page with its controls; the picture is kept
// in the test folder for a look (network_page.png).
class NetworkPageInWindow : public DataFolderTest {};

TEST_F(NetworkPageInWindow, SecondTabShowsThePageWithItsControls) {
    WriteFile("login.ini", "[network]\r\nServerIPAddress=192.0.2.1:9901\r\nLoginAccount=alice\r\n");
    // Declared before the dialog so that it outlives it, as the dialog keeps a pointer to it.
    RecordingOwner owner;
    auto dlg = std::make_unique<CDialogSetting>(&owner);
    dlg->m_pMainWnd = &owner;
    ASSERT_TRUE(dlg->Create(IDD_SETTING, &owner));
    dlg->ShowWindow(SW_SHOW);
    // Tabs count from 0, so 1 is the second. The event loop then runs for a moment so that the
    // page is shown before its visibility is checked.
    dlg->OnTabClick(1);
    PumpFor(50);
    auto* page = dynamic_cast<CDialogSettingNetwork*>(dlg->GetPage(1));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->GetWidget() != nullptr && page->GetWidget()->isVisible());
    for (UINT id : {IDC_NETWORK_ADAPTER, IDC_NETWORK_AUTOMATIC, IDC_NETWORK_FIXED, IDC_NETWORK_ADDRESS,
                    IDC_NETWORK_MASK, IDC_NETWORK_GATEWAY, IDC_NETWORK_DNS, IDC_NETWORK_SERVER,
                    IDC_NETWORK_ACCOUNT, IDC_NETWORK_PASSWORD, IDC_NETWORK_AUTO_LOGIN, IDC_NETWORK_MD5,
                    static_cast<UINT>(IDOK)}) {
        EXPECT_TRUE(page->GetDlgItem(id)->GetWidget()->isVisible()) << id;
    }
    EXPECT_FALSE(page->GetDlgItem(IDC_NETWORK_APPLY)->GetWidget()->isVisible());
    EXPECT_EQ(page->GetDlgItemText(IDC_NETWORK_ACCOUNT), "alice");
    // The password is never shown.
    auto* password = qobject_cast<QLineEdit*>(page->GetDlgItem(IDC_NETWORK_PASSWORD)->GetWidget());
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The picture is an extra: without the variable none is written and the checks above are the
    // whole test.
    if (const char* tmp = getenv("NUVRO_TEST_TMP")) {
        EXPECT_TRUE(dlg->GetWidget()->grab().save(QString(tmp) + "/network_page.png"));
    }
    dlg->DestroyWindow();
}
