#pragma once
// The network page's logic as plain functions over plain values, so that the adapter choice
// and the login part's load and save run without widgets; the page renders and forwards.
//
// Any thread, one value per caller (the accessors themselves may be called from any thread).

#include <cstddef>
#include <string>
#include <vector>

#include "platform/IpConfig.h"

constexpr int NETWORK_MAX_ADAPTERS = 10;
// How much of each text the save takes (bytes of ANSI text, cut on a character boundary).
constexpr size_t NETWORK_SERVER_LIMIT = 127;
constexpr size_t NETWORK_ACCOUNT_LIMIT = 29;
constexpr size_t NETWORK_PASSWORD_LIMIT = 19;
// How much the edits take when loading.
constexpr size_t NETWORK_LOAD_LIMIT = 254;

// The positions in `all` of the adapters the page lists: Ethernet ones that are not Bluetooth
// (by kind or by a description naming it), in order, at most NETWORK_MAX_ADAPTERS.
std::vector<size_t> NetworkListedAdapters(const std::vector<tag_IP_ADAPTER>& all);
// The stored adapter index clamped to 0..count-1; -1 when nothing is listed.
int NetworkClampAdapterIndex(int stored, int count);

// The login values as "data\login.ini" holds them (the password in the clear, in its stored
// form: the short MD5 string when hashing was on).
struct tag_NETWORK_LOGIN_STORED {
    std::string server;
    std::string account;
    std::string password;
    int autoLogin = 0;
    bool md5 = false;
};

// The login part of the page as the user sees and edits it.
struct tag_NETWORK_LOGIN_FORM {
    std::string server;
    std::string account;
    std::string password;
    bool autoLogin = false;
    bool md5 = false;
    // Set by the user's edits of the password only; after loading, the inverse of the hash
    // flag (a password stored while hashing was off has never been hashed).
    bool passwordEdited = false;
};

// Stored values → the edits and flags.
tag_NETWORK_LOGIN_FORM NetworkLoginFromStored(const tag_NETWORK_LOGIN_STORED& stored);
// Edits, flags and the edited flag → the values to write: the texts cut to their limits, the
// password through the login form's hash rule.
tag_NETWORK_LOGIN_STORED NetworkLoginToStore(const tag_NETWORK_LOGIN_FORM& form);

// Through the "data\login.ini" accessors (ui/login/core/LoginIni.h).
tag_NETWORK_LOGIN_STORED NetworkLoginRead();
// False when a value could not be written (the password is stored protected only).
bool NetworkLoginWrite(const tag_NETWORK_LOGIN_STORED& values);

// Overwrites a secret before its memory is given back, and empties it.
void WipeSecretText(std::string& s);

// The ANSI text cut to at most `limit` bytes on a character boundary.
std::string NetworkCutText(const std::string& ansi, size_t limit);
