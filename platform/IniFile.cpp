#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/IniCache.h"
#include "platform/IniSyntax.h"
#include "platform/PathResolver.h"

namespace {

// A section or key name as callers pass it, blanks around it dropped.
std::string Name(const char* s) { return std::string(IniTrim(s)); }

bool LookUp(const std::string& path, const char* section, const char* key, std::string* value) {
    if (!section || !key) return false;
    const std::string sectionName = Name(section);
    const std::string keyName = Name(key);
    if (sectionName.empty() || keyName.empty()) return false;
    return IniCachedLookUp(path, sectionName, keyName, value);
}

bool HasLineBreak(const char* s) { return s && strpbrk(s, "\r\n") != nullptr; }

// Names a read could never find again: a section name holding ']' ends its header early; a
// key beginning with ';' or '[' makes a comment or a header of its line, and one holding '='
// splits at the wrong place. Both arrive trimmed and free of line breaks.
bool ReadableSection(const std::string& name) { return name.find(']') == std::string::npos; }
bool ReadableKey(const std::string& name) {
    return name.front() != ';' && name.front() != '[' && name.find('=') == std::string::npos;
}

// One lock per file, so that the read-modify-write of two writers cannot interleave.
std::mutex& FileLock(const std::string& path) {
    static std::mutex mapMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard<std::mutex> guard(mapMutex);
    std::unique_ptr<std::mutex>& m = locks[path];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
}

// Ends the last line of `text` when it has no LF, so that an entry appended after it stands
// on a line of its own: a last line ending in a lone CR gets the LF that makes it CR LF
// (else the CR would join both lines into one, as readers split at LF only).
void EndLastLine(std::string* text, const char* eol) {
    if (text->empty() || text->back() == '\n') return;
    *text += text->back() == '\r' ? "\n" : eol;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the new contents beside the file and renames them over it.
bool ReplaceFile(const std::string& path, const std::string& contents) {
    if (!CreateParentDirs(path)) return false;
    std::string tmp = path + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    mode_t mode = 0600;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, contents) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// Removes every section named `section` (key null), or every entry of `key` in the first
// section of that name, which is the one reads see. A missing file or name is no error.
bool Remove(const std::string& path, const std::string& section, const std::string* key) {
    std::lock_guard<std::mutex> guard(FileLock(path));
    std::string text;
    if (!IniReadWholeFile(path, &text)) return errno == ENOENT;
    std::string out;
    bool removed = false;
    bool inSection = false;
    bool firstDone = false;  // the first matching section has ended (key removal)
    for (const IniLine& l : IniSplitLines(text)) {
        std::string_view line(text.data() + l.begin, l.end - l.begin);
        std::string_view name;
        bool drop = false;
        if (IniSectionName(line, &name)) {
            if (inSection && key) firstDone = true;
            inSection = IniSameName(name, section) && !firstDone;
            drop = inSection && !key;
        } else if (inSection) {
            std::string_view k, v;
            drop = !key || (IniKeyValue(line, &k, &v) && IniSameName(k, *key));
        }
        if (drop) {
            removed = true;
        } else {
            out.append(text, l.begin, l.next - l.begin);
        }
    }
    return !removed || ReplaceFile(path, out);
}

}  // namespace

int IniReadInt(const std::string& path, const char* section, const char* key, int def) {
    std::string value;
    // An empty value reads as the default, as a missing key does.
    if (!LookUp(path, section, key, &value) || value.empty()) return def;
    const char* p = value.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    uint32_t v = 0;  // wraps modulo 2^32, never overflows
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
    if (negative) v = 0u - v;
    return static_cast<int>(v);
}

std::string IniReadString(const std::string& path, const char* section, const char* key,
                          const char* def) {
    std::string value;
    if (LookUp(path, section, key, &value)) return value;
    return def ? std::string(def) : std::string();
}

size_t IniReadString(const std::string& path, const char* section, const char* key,
                     const char* def, char* out, size_t outSize) {
    if (!out || outSize == 0) return 0;
    std::string value = IniReadString(path, section, key, def);
    size_t n = value.size() < outSize - 1 ? value.size() : outSize - 1;
    memcpy(out, value.data(), n);
    out[n] = '\0';
    return n;
}

bool IniWriteString(const std::string& path, const char* section, const char* key,
                    const char* value) {
    if (!section) return false;
    const std::string sectionName = Name(section);
    if (sectionName.empty() || HasLineBreak(section) || !ReadableSection(sectionName))
        return false;
    if (!key) return Remove(path, sectionName, nullptr);
    const std::string keyName = Name(key);
    if (keyName.empty() || HasLineBreak(key) || !ReadableKey(keyName)) return false;
    if (!value) return Remove(path, sectionName, &keyName);
    if (HasLineBreak(value)) return false;
    std::lock_guard<std::mutex> guard(FileLock(path));
    std::string text;
    if (!IniReadWholeFile(path, &text) && errno != ENOENT) return false;
    const char* eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<IniLine> lines = IniSplitLines(text);
    IniLocation loc = IniFind(text, lines, sectionName, keyName);
    std::string out;
    if (loc.keyFound) {
        // Keep the key's own spelling; replace only what follows it on its line.
        const IniLine& l = lines[loc.keyLine];
        std::string keyText(loc.key);
        out = text.substr(0, l.begin) + keyText + "=" + value + text.substr(l.end);
    } else if (loc.sectionFound) {
        const IniLine& l = lines[loc.lastEntryLine];
        std::string head = text.substr(0, l.next);
        EndLastLine(&head, eol);
        out = head + keyName + "=" + value + eol + text.substr(l.next);
    } else {
        out = text;
        EndLastLine(&out, eol);
        out += "[" + sectionName + "]" + eol + keyName + "=" + value + eol;
    }
    return ReplaceFile(path, out);
}

bool IniWriteInt(const std::string& path, const char* section, const char* key, int value) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", value);
    return IniWriteString(path, section, key, buf);
}
