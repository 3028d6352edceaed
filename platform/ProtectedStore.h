#pragma once
// The per-user protected store for secrets kept in settings files (the login password, the
// password of the last meeting, network-camera passwords).
//
// A protected value is the text "nvp1:" followed by base64 of {12-byte nonce, ciphertext,
// 16-byte tag}: AES-256-GCM under a random 32-byte key that is made on first use and kept
// in the file "protect.key" (mode 0600, folder 0700) of the user's config folder:
// $NUVRO_HOME/config when NUVRO_HOME is set (or the data-root override of PathResolver.h
// when a test set one), else $XDG_CONFIG_HOME/nuvro, else ~/.config/nuvro.
//
// A key file or key folder that already exists with permissions open to other users is made
// private (0600 / 0700) before the key is used; when that fails no key is used: every
// operation that needs the key fails, and GetProtectedStoreError (and stderr) says why.
// A key file of any size but 32 bytes is damaged and refused the same way; it is left as it
// is (a value protected with another key could never be read with this one).
//
// Values that older files hold as readable text carry no marker: UnprotectString returns
// them as they are and reports them as legacy, and the caller stores the value protected at
// its next write. A value with the marker that fails authentication is refused.
//
// Nothing here logs or prints a secret. Every function may be called from any thread.

#include <string>
#include <string_view>

// True when the stored value carries the protection marker.
bool IsProtected(std::string_view stored);

// Protects a clear text. False only when no key can be read or made.
bool ProtectString(std::string_view clear, std::string* out);

// Gives back the clear text of a stored value. `wasLegacy` (may be null) is set when the
// value was readable text without the marker. False, and out cleared, when a protected
// value is damaged or was made with another key.
bool UnprotectString(std::string_view stored, std::string* out, bool* wasLegacy = nullptr);

// A secret kept in a settings file (platform/IniFile.h): a protected value is unprotected, a
// legacy readable one is returned as it is, and a missing or empty one gives "". False, with
// "" in out, when a protected value is refused.
bool IniReadSecret(const std::string& path, const char* section, const char* key,
                   std::string* out);
// Stores the secret protected. False when it cannot be protected or written.
bool IniWriteSecret(const std::string& path, const char* section, const char* key,
                    std::string_view clear);

// Why the last key was refused ("" when none was, or a key was taken into use since): a
// key file or folder open to others that could not be made private, a key file of the wrong
// size. Names, modes and sizes only.
std::string GetProtectedStoreError();
// The key file now in use (for tests and diagnostics; holds no secret itself).
std::string GetProtectedStoreKeyPath();
// Test hook: keep the key in this folder instead; "" goes back to the rules above.
void SetProtectedStoreKeyDir(const std::string& dir);
