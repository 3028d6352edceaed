/*
 * Chooses the network adapters to list and carries the login values between storage and the page.
 * Loading runs NetworkLoginRead, then NetworkLoginFromStored; saving runs NetworkLoginToStore,
 * then NetworkLoginWrite. The functions share no state, and the text cutting and wiping helpers
 * serve both directions.
 */
#include "ui/settings/NetworkPageLogic.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "ui/login/core/LoginFormLogic.h"
#include "ui/login/core/LoginIni.h"

namespace {

// The count returned by the reader sets the length of the result, so it must not exceed the
// 255-byte buffer.
std::string ReadText(DWORD (*read)(char*, DWORD)) {
    char text[NETWORK_LOAD_LIMIT + 1];
    const DWORD n = read(text, sizeof(text));
    std::string value(text, n);
    std::fill(text, text + sizeof(text), '\0');
    return value;
}

}  // namespace

void WipeSecretText(std::string& s) {
    // Writing through volatile keeps the compiler from dropping the zeros as dead stores. It has
    // to happen before clear(), which sets the size to 0.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) {
        p[i] = 0;
    }
    s.clear();
}

std::vector<size_t> NetworkListedAdapters(const std::vector<tag_IP_ADAPTER>& all) {
    std::vector<size_t> listed;
    for (size_t i = 0; i < all.size() && listed.size() < NETWORK_MAX_ADAPTERS; ++i) {
        const tag_IP_ADAPTER& a = all[i];
        if (a.ethernet && !a.bluetooth && a.description.find("Bluetooth") == std::string::npos) {
            // Positions in the full list are kept, not adapters: Wi-Fi, Ethernet, Bluetooth,
            // Ethernet gives 1 and 3.
            listed.push_back(i);
        }
    }
    return listed;
}

int NetworkClampAdapterIndex(int stored, int count) {
    // Without this exit the upper bound would be below the lower one, which std::clamp does not
    // allow. With three adapters, a stored 7 becomes 2.
    if (count <= 0) {
        return -1;
    }
    return std::clamp(stored, 0, count - 1);
}

std::string NetworkCutText(const std::string& ansi, size_t limit) {
    if (ansi.size() <= limit) {
        return ansi;
    }
    // Going through UTF-16 keeps a double-byte character whole: ten of them (20 bytes) cut to 19
    // give nine, or 18 bytes.
    std::u16string wide(ansi.size(), u'\0');
    wide.resize(AnsiToUtf16(ansi.data(), ansi.size(), wide.data(), wide.size()));
    std::string cut(limit, '\0');
    cut.resize(Utf16ToAnsi(wide.data(), wide.size(), cut.data(), limit));
    std::fill(wide.begin(), wide.end(), u'\0');
    return cut;
}

tag_NETWORK_LOGIN_FORM NetworkLoginFromStored(const tag_NETWORK_LOGIN_STORED& stored) {
    tag_NETWORK_LOGIN_FORM form;
    form.server = NetworkCutText(stored.server, NETWORK_LOAD_LIMIT);
    form.account = NetworkCutText(stored.account, NETWORK_LOAD_LIMIT);
    form.password = NetworkCutText(stored.password, NETWORK_LOAD_LIMIT);
    form.autoLogin = stored.autoLogin != 0;
    form.md5 = stored.md5;
    form.passwordEdited = !stored.md5;
    return form;
}

tag_NETWORK_LOGIN_STORED NetworkLoginToStore(const tag_NETWORK_LOGIN_FORM& form) {
    tag_NETWORK_LOGIN_STORED out;
    out.server = NetworkCutText(form.server, NETWORK_SERVER_LIMIT);
    out.account = NetworkCutText(form.account, NETWORK_ACCOUNT_LIMIT);
    // The cut precedes the hash rule, so a hash is made from the shortened text and is itself
    // stored uncut.
    std::string typed = NetworkCutText(form.password, NETWORK_PASSWORD_LIMIT);
    out.password = LoginPasswordToSend(typed, form.md5, form.passwordEdited);
    WipeSecretText(typed);
    out.autoLogin = form.autoLogin ? 1 : 0;
    out.md5 = form.md5;
    return out;
}

tag_NETWORK_LOGIN_STORED NetworkLoginRead() {
    tag_NETWORK_LOGIN_STORED v;
    v.server = ReadText(ReadLoginServer);
    v.account = ReadText(ReadLoginAccount);
    v.password = ReadText(ReadLoginPassword);
    v.autoLogin = ReadAutoLoginServer();
    v.md5 = ReadIsMD5Password();
    return v;
}

bool NetworkLoginWrite(const tag_NETWORK_LOGIN_STORED& v) {
    // The order of the save: server, account, hash flag, password, automatic login.
    bool ok = WriteLoginServer(v.server.c_str()) != FALSE;
    // The write stands before "&& ok" so that it still runs after an earlier failure.
    ok = WriteLoginAccount(v.account.c_str()) != FALSE && ok;
    ok = WriteIsMD5Password(v.md5) != FALSE && ok;
    ok = WriteLoginPassword(v.password.c_str()) != FALSE && ok;
    ok = WriteAutoLoginServer(v.autoLogin) != FALSE && ok;
    return ok;
}
