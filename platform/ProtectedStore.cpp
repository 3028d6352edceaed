/*
 * Encrypts strings with AES-256-GCM and stores them as text: the marker, then Base64 of nonce,
 * ciphertext and tag. ProtectString and UnprotectString both take their key from GetKey, which
 * caches keys by file path and otherwise secures the folder, then reads or creates the key file.
 * The INI functions wrap these two for values in a settings file. g_mutex guards the cache, the
 * folder override and the last error; it is not recursive, so helpers that need it expect the
 * caller to hold it.
 */
#include "platform/ProtectedStore.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"

namespace {

constexpr std::string_view kMarker = "nvp1:";
constexpr size_t kKeySize = 32;
// The nonce length is part of the stored format: changing it would shift the ciphertext and tag in
// values already saved.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Binds every value to this format, so a blob of another use of the key is refused.
constexpr unsigned char kAad[] = {'n', 'v', 'p', '1'};

std::mutex g_mutex;
// guarded by g_mutex
std::string g_keyDirOverride;
// Keyed by path, so switching to another folder and back finds the earlier key again.
std::map<std::string, std::vector<unsigned char>> g_keys;  // key path -> key
std::string g_lastError;

// Wipes the cached keys at exit. It is declared after g_mutex and g_keys, so it is destroyed
// before them and can still use both.
struct KeyHolder {
    ~KeyHolder() {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto& entry : g_keys) OPENSSL_cleanse(entry.second.data(), entry.second.size());
    }
} g_keyHolder;

std::string KeyDirLocked() {
    if (!g_keyDirOverride.empty()) return g_keyDirOverride;
    // Takes the path resolver's mutex while g_mutex is held, so the two must never be locked in
    // the opposite order.
    std::string dataOverride = GetDataRootOverride();
    if (!dataOverride.empty()) return dataOverride + "/config";
    const char* nuvroHome = getenv("NUVRO_HOME");
    if (nuvroHome && *nuvroHome) return std::string(nuvroHome) + "/config";
    const char* xdg = getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over, as it would move the key with the working
    // directory.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/nuvro";
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/nuvro";
}

// g_mutex held. Records why no key is used, and says so on stderr (names, modes and sizes
// only).
void RefuseLocked(const char* text) {
    g_lastError = std::string("protected store: ") + text + "; no key is used";
    fprintf(stderr, "%s\n", g_lastError.c_str());
}

void RefuseOpenLocked(const char* what, const std::string& path, mode_t mode, int err) {
    char text[512];
    snprintf(text, sizeof text,
             "the key %s %s is open to other users (mode %04o) and could not be made private (%s)",
             what, path.c_str(), static_cast<unsigned>(mode & 07777), strerror(err));
    RefuseLocked(text);
}

// g_mutex held. An open key file or folder that others may read or write is made private
// (mode `wanted`) before it is used; false, with the reason recorded, when that fails.
bool MakePrivateLocked(int fd, mode_t wanted, const char* what, const std::string& path) {
    // Works on the open descriptor, not the path, so the object checked is the very one that is
    // changed and then used.
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    // Tests the group and other bits: 0600 & 077 is 0 and passes, while 0644 & 077 is 044 and
    // leads to fchmod.
    if ((st.st_mode & 077) == 0) return true;
    if (fchmod(fd, wanted) == 0) return true;
    const int err = errno;
    RefuseOpenLocked(what, path, st.st_mode, err);
    // Set last, since the reporting above may change errno. GetKey must not see ENOENT here, or it
    // would try to create a key.
    errno = EACCES;
    return false;
}

// g_mutex held. The key folder, when it exists, is made private first: a folder open to
// others lets them swap the key file.
bool SecureKeyDirLocked(const std::string& dir) {
    // With O_NOFOLLOW a symbolic link in place of the folder fails with something other than
    // ENOENT and is refused.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT;  // made private when created
    const bool ok = MakePrivateLocked(fd, 0700, "folder", dir);
    close(fd);
    return ok;
}

// g_mutex held.
bool ReadKeyFile(const std::string& path, std::vector<unsigned char>* key) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // errno from open must reach GetKey untouched, because ENOENT is its sign to create the file.
    if (fd < 0) return false;
    if (!MakePrivateLocked(fd, 0600, "file", path)) {
        close(fd);
        return false;
    }
    // One byte more than a key, so a file that is too long gives got = 33 and is rejected instead
    // of being cut to 32.
    unsigned char buf[kKeySize + 1];
    size_t got = 0;
    while (got < sizeof buf) {
        ssize_t n = read(fd, buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    struct stat st;
    // Reading stops at 33 bytes, so the true size for the message comes from fstat.
    const long long size = fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    close(fd);
    bool ok = got == kKeySize;  // a key file of any other size is damaged
    if (ok) key->assign(buf, buf + kKeySize);
    OPENSSL_cleanse(buf, sizeof buf);
    if (!ok) {
        char text[512];
        snprintf(text, sizeof text, "the key file %s is damaged: it holds %lld bytes, not %zu",
                 path.c_str(), size >= 0 ? size : static_cast<long long>(got), kKeySize);
        RefuseLocked(text);
        // Keeps GetKey from taking a damaged file for a missing one: it is reported and left in
        // place, not replaced by a new key that could not open the stored values.
        errno = EINVAL;
    }
    return ok;
}

// Makes a new key file without a window in which another process could read half a key:
// the key goes to a private temporary file that is then linked to its final name.
bool CreateKeyFile(const std::string& path, std::vector<unsigned char>* key) {
    if (!CreateParentDirs(path)) return false;
    unsigned char fresh[kKeySize];
    if (RAND_bytes(fresh, sizeof fresh) != 1) return false;
    std::string tmp = path + ".XXXXXX";
    // mkostemp writes the chosen name over the X's in tmp, which link and unlink then use.
    int fd = mkostemp(tmp.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        OPENSSL_cleanse(fresh, sizeof fresh);
        return false;
    }
    // A short write counts as failure, and fsync puts the key on disk before it gets its final
    // name.
    bool ok = fchmod(fd, 0600) == 0 && write(fd, fresh, sizeof fresh) == static_cast<ssize_t>(kKeySize) &&
              fsync(fd) == 0;
    // close stands first so that it runs even when an earlier step failed.
    ok = close(fd) == 0 && ok;
    // link fails if the final name exists, where rename would replace it and lose a key another
    // process may already be using.
    bool linked = ok && link(tmp.c_str(), path.c_str()) == 0;
    // Saved because unlink may overwrite errno, and EEXIST decides what happens below.
    int linkErr = errno;
    unlink(tmp.c_str());
    if (linked) key->assign(fresh, fresh + sizeof fresh);
    OPENSSL_cleanse(fresh, sizeof fresh);
    if (linked) return true;
    // Another process made the key first: use that one.
    return ok && linkErr == EEXIST && ReadKeyFile(path, key);
}

// The key for the current folder, read or made once per process.
bool GetKey(std::vector<unsigned char>* key) {
    // Held through reading and creating, so two threads cannot both make a key for the same
    // folder.
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string dir = KeyDirLocked();
    std::string path = dir + "/protect.key";
    auto it = g_keys.find(path);
    if (it != g_keys.end()) {
        *key = it->second;
        return true;
    }
    if (!SecureKeyDirLocked(dir)) return false;
    std::vector<unsigned char> k;
    if (!ReadKeyFile(path, &k)) {
        // Only a missing file leads to a new key; any other failure is passed to the caller.
        if (errno != ENOENT || !CreateKeyFile(path, &k)) return false;
    }
    // Only a key that was read or created in full is cached, so after a failure the next call
    // tries the disk again.
    g_keys[path] = k;
    g_lastError.clear();
    *key = std::move(k);
    return true;
}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const unsigned char* data, size_t len) {
    std::string out;
    // Rounds up to whole groups: 33 bytes give 35 / 3 * 4 = 44 characters.
    out.reserve((len + 2) / 3 * 4);
    for (size_t i = 0; i < len; i += 3) {
        // Packs up to three bytes into 24 bits and cuts them into four 6-bit indexes. The single
        // byte 0x4D gives 0x4D0000, indexes 19 and 16, and so "TQ==".
        uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < len) v |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < len) v |= data[i + 2];
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out.push_back(i + 1 < len ? kB64[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < len ? kB64[v & 63] : '=');
    }
    return out;
}

bool Base64Decode(std::string_view in, std::vector<unsigned char>* out) {
    out->clear();
    if (in.size() % 4 != 0) return false;
    for (size_t i = 0; i < in.size(); i += 4) {
        uint32_t v = 0;
        int pad = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = in[i + j];
            // strchr would also find the string's terminator, so a NUL in the input is kept away
            // from it.
            const char* p = c ? strchr(kB64, c) : nullptr;
            // Padding is accepted only as the third or fourth character of the last group, and the
            // check on pad below refuses a letter after it.
            if (c == '=' && i + 4 == in.size() && j >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            if (!p || pad) return false;
            v = (v << 6) | static_cast<uint32_t>(p - kB64);
        }
        out->push_back(static_cast<unsigned char>(v >> 16));
        // Each "=" removes one output byte: "TQ==" has pad 2 and yields just 0x4D.
        if (pad < 2) out->push_back(static_cast<unsigned char>(v >> 8));
        if (pad < 1) out->push_back(static_cast<unsigned char>(v));
    }
    return true;
}

}  // namespace

// substr shortens its range to the text there is, so a value shorter than the marker simply
// compares unequal.
bool IsProtected(std::string_view stored) { return stored.substr(0, kMarker.size()) == kMarker; }

bool ProtectString(std::string_view clear, std::string* out) {
    out->clear();
    std::vector<unsigned char> key;
    if (!GetKey(&key)) return false;
    // Laid out as nonce, ciphertext, tag. GCM keeps the text length, so 5 characters need 12 + 5 +
    // 16 = 33 bytes.
    std::vector<unsigned char> blob(kNonceSize + clear.size() + kTagSize);
    // A fresh nonce for each value: GCM loses its protection if one repeats under the same key,
    // and equal texts also come out different.
    bool ok = RAND_bytes(blob.data(), kNonceSize) == 1;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The chain stops at the first failure and ok stays false. The nonce length must be set before
    // the key and nonce go in, and the tag exists only after the final step.
    ok = ok && ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
         EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), blob.data()) == 1 &&
         EVP_EncryptUpdate(ctx, nullptr, &len, kAad, sizeof kAad) == 1 &&
         EVP_EncryptUpdate(ctx, blob.data() + kNonceSize, &len,
                           reinterpret_cast<const unsigned char*>(clear.data()),
                           static_cast<int>(clear.size())) == 1 &&
         EVP_EncryptFinal_ex(ctx, blob.data() + kNonceSize + len, &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize,
                             blob.data() + kNonceSize + clear.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key.data(), key.size());
    if (ok) *out = std::string(kMarker) + Base64Encode(blob.data(), blob.size());
    return ok;
}

bool UnprotectString(std::string_view stored, std::string* out, bool* wasLegacy) {
    out->clear();
    if (wasLegacy) *wasLegacy = false;
    if (!IsProtected(stored)) {
        // Text without the marker is returned unchanged and counts as success; wasLegacy lets the
        // caller tell it apart.
        out->assign(stored);
        if (wasLegacy) *wasLegacy = true;
        return true;
    }
    std::vector<unsigned char> blob;
    if (!Base64Decode(stored.substr(kMarker.size()), &blob) ||
        blob.size() < kNonceSize + kTagSize)
        return false;
    std::vector<unsigned char> key;
    if (!GetKey(&key)) return false;
    size_t textLen = blob.size() - kNonceSize - kTagSize;
    // The extra byte gives data() a real buffer even when the protected text is empty.
    std::vector<unsigned char> clear(textLen + 1);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, last = 0;
    // The additional data must be the same as in ProtectString. The tag is compared only in the
    // final step, so the decrypted bytes are unverified until then.
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), blob.data()) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, kAad, sizeof kAad) == 1 &&
              EVP_DecryptUpdate(ctx, clear.data(), &len, blob.data() + kNonceSize,
                                static_cast<int>(textLen)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize,
                                  blob.data() + kNonceSize + textLen) == 1 &&
              EVP_DecryptFinal_ex(ctx, clear.data() + len, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key.data(), key.size());
    // Copied out only after the tag has matched; with a wrong key or an altered value the caller
    // gets false and an empty string.
    if (ok) out->assign(reinterpret_cast<const char*>(clear.data()), textLen);
    OPENSSL_cleanse(clear.data(), clear.size());
    return ok;
}

bool IniReadSecret(const std::string& path, const char* section, const char* key,
                   std::string* out) {
    out->clear();
    std::string stored = IniReadString(path, section, key, nullptr);
    // A missing or empty entry is success with an empty result, so false means that a stored value
    // could not be opened.
    if (stored.empty()) return true;
    bool ok = UnprotectString(stored, out);
    // A legacy entry holds the secret in clear text, so this copy is wiped as well.
    OPENSSL_cleanse(stored.data(), stored.size());
    return ok;
}

bool IniWriteSecret(const std::string& path, const char* section, const char* key,
                    std::string_view clear) {
    std::string stored;
    // If encryption fails nothing is written: the old entry stays, and the clear text never
    // reaches the file.
    return ProtectString(clear, &stored) && IniWriteString(path, section, key, stored.c_str());
}

std::string GetProtectedStoreError() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lastError;
}

std::string GetProtectedStoreKeyPath() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Only works out the path for the settings in force now; the file need not exist.
    return KeyDirLocked() + "/protect.key";
}

void SetProtectedStoreKeyDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Takes effect at the next key lookup, and an empty string brings back the usual search order.
    // Values protected under the previous folder's key need that folder again to be read.
    g_keyDirOverride = dir;
}
