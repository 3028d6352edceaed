#include "platform/IniFile.h"

#include <fcntl.h>
#include <strings.h>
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

#include "platform/PathResolver.h"

namespace {

struct Line {
    size_t begin;  // first byte of the line
    size_t end;    // one past its last byte, line ending excluded
    size_t next;   // first byte of the following line
};

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        size_t next = nl == std::string::npos ? text.size() : nl + 1;
        if (end > pos && text[end - 1] == '\r') --end;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, const char* b) {
    size_t n = strlen(b);
    return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

// The name of a "[name]" line, or false when the line is no section header.
bool SectionName(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(line.substr(1, close - 1));
    return true;
}

// Splits a "key=value" line; false for comments and lines without '='.
bool KeyValue(std::string_view line, std::string_view* key, std::string_view* value) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(t.substr(0, eq));
    *value = Trim(t.substr(eq + 1));
    return true;
}

struct Location {
    bool sectionFound = false;
    size_t sectionLine = 0;    // index of the header line
    size_t lastEntryLine = 0;  // last non-blank line of the section (the header if none)
    bool keyFound = false;
    size_t keyLine = 0;
    std::string_view key;
    std::string_view value;
};

Location Find(const std::string& text, const std::vector<Line>& lines, const char* section,
              const char* key) {
    Location loc;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line(text.data() + lines[i].begin, lines[i].end - lines[i].begin);
        std::string_view name;
        if (SectionName(line, &name)) {
            if (inSection) break;  // the end of the first matching section
            if (SameName(name, section)) {
                inSection = true;
                loc.sectionFound = true;
                loc.sectionLine = loc.lastEntryLine = i;
            }
            continue;
        }
        if (!inSection) continue;
        if (!Trim(line).empty()) loc.lastEntryLine = i;
        std::string_view k, v;
        if (!loc.keyFound && KeyValue(line, &k, &v) && SameName(k, key)) {
            loc.keyFound = true;
            loc.keyLine = i;
            loc.key = k;
            loc.value = v;
        }
    }
    return loc;
}

std::string_view StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
    out->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return n == 0;
        }
        out->append(buf, static_cast<size_t>(n));
    }
}

// A section or key name as callers pass it, blanks around it dropped.
std::string Name(const char* s) { return std::string(Trim(s)); }

bool LookUp(const std::string& path, const char* section, const char* key, std::string* value) {
    if (!section || !key) return false;
    const std::string sectionName = Name(section);
    const std::string keyName = Name(key);
    if (sectionName.empty() || keyName.empty()) return false;
    std::string text;
    if (!ReadWholeFile(path, &text)) return false;
    Location loc = Find(text, SplitLines(text), sectionName.c_str(), keyName.c_str());
    if (!loc.keyFound) return false;
    value->assign(StripQuotes(loc.value));
    return true;
}

bool HasLineBreak(const char* s) { return s && strpbrk(s, "\r\n") != nullptr; }

// One lock per file, so that the read-modify-write of two writers cannot interleave.
std::mutex& FileLock(const std::string& path) {
    static std::mutex mapMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard<std::mutex> guard(mapMutex);
    std::unique_ptr<std::mutex>& m = locks[path];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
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
    if (!ReadWholeFile(path, &text)) return errno == ENOENT;
    std::string out;
    bool removed = false;
    bool inSection = false;
    bool firstDone = false;  // the first matching section has ended (key removal)
    for (const Line& l : SplitLines(text)) {
        std::string_view line(text.data() + l.begin, l.end - l.begin);
        std::string_view name;
        bool drop = false;
        if (SectionName(line, &name)) {
            if (inSection && key) firstDone = true;
            inSection = SameName(name, section.c_str()) && !firstDone;
            drop = inSection && !key;
        } else if (inSection) {
            std::string_view k, v;
            drop = !key || (KeyValue(line, &k, &v) && SameName(k, key->c_str()));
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
    if (sectionName.empty() || HasLineBreak(section)) return false;
    if (!key) return Remove(path, sectionName, nullptr);
    const std::string keyName = Name(key);
    if (keyName.empty() || HasLineBreak(key)) return false;
    if (!value) return Remove(path, sectionName, &keyName);
    if (HasLineBreak(value)) return false;
    section = sectionName.c_str();
    key = keyName.c_str();
    std::lock_guard<std::mutex> guard(FileLock(path));
    std::string text;
    if (!ReadWholeFile(path, &text) && errno != ENOENT) return false;
    const char* eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<Line> lines = SplitLines(text);
    Location loc = Find(text, lines, section, key);
    std::string out;
    if (loc.keyFound) {
        // Keep the key's own spelling; replace only what follows it on its line.
        const Line& l = lines[loc.keyLine];
        std::string keyText(loc.key);
        out = text.substr(0, l.begin) + keyText + "=" + value + text.substr(l.end);
    } else if (loc.sectionFound) {
        const Line& l = lines[loc.lastEntryLine];
        std::string entry = std::string(key) + "=" + value + eol;
        std::string head = text.substr(0, l.next);
        if (l.next == l.end) head += eol;  // the last line of the file had no line ending
        out = head + entry + text.substr(l.next);
    } else {
        out = text;
        if (!out.empty() && out.back() != '\n') out += eol;
        out += std::string("[") + section + "]" + eol + key + "=" + value + eol;
    }
    return ReplaceFile(path, out);
}

bool IniWriteInt(const std::string& path, const char* section, const char* key, int value) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", value);
    return IniWriteString(path, section, key, buf);
}
