/*
 * Turns settings text into byte offsets and string views, without copying any of it. IniSplitLines
 * cuts the text into offset triples; IniFind walks them, sorts each line with IniSectionName or
 * IniKeyValue, and answers with line indices and views. Those views point into the caller's text,
 * so they hold only while that text is alive and unchanged. The two read functions fetch the text
 * and leave errno for the caller.
 */
#include "platform/IniSyntax.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::vector<IniLine> IniSplitLines(const std::string& text) {
    std::vector<IniLine> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        size_t next = nl == std::string::npos ? text.size() : nl + 1;
        // One CR before the LF counts as line ending: "a=1\r\n" gives begin 0, end 3, next 5. A CR
        // closing an unterminated last line is cut too.
        if (end > pos && text[end - 1] == '\r') --end;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view IniTrim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IniSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

bool IniSectionName(std::string_view line, std::string_view* name) {
    line = IniTrim(line);
    if (line.empty() || line.front() != '[') return false;
    // The first ']' closes the name, so "[a]b]" is section "a" and the rest of the line is
    // ignored.
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = IniTrim(line.substr(1, close - 1));
    return true;
}

bool IniKeyValue(std::string_view line, std::string_view* key, std::string_view* value) {
    std::string_view t = IniTrim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    *key = IniTrim(t.substr(0, eq));
    *value = IniTrim(t.substr(eq + 1));
    return true;
}

std::string_view IniStripQuotes(std::string_view v) {
    // The size check keeps a lone quote character from matching itself as both opening and closing
    // quote.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

IniLocation IniFind(const std::string& text, const std::vector<IniLine>& lines,
                    std::string_view section, std::string_view key) {
    IniLocation loc;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line(text.data() + lines[i].begin, lines[i].end - lines[i].begin);
        std::string_view name;
        if (IniSectionName(line, &name)) {
            if (inSection) break;  // the end of the first matching section
            if (IniSameName(name, section)) {
                inSection = true;
                loc.sectionFound = true;
                loc.sectionLine = loc.lastEntryLine = i;
            }
            continue;
        }
        if (!inSection) continue;
        // Comments move this mark but blank lines do not, so blank lines before the next header
        // stay outside the entries.
        if (!IniTrim(line).empty()) loc.lastEntryLine = i;
        std::string_view k, v;
        // The scan goes on after a match because lastEntryLine must still reach the section's end;
        // keyFound keeps later duplicates from replacing the first.
        if (!loc.keyFound && IniKeyValue(line, &k, &v) && IniSameName(k, key)) {
            loc.keyFound = true;
            loc.keyLine = i;
            loc.key = k;
            loc.value = v;
        }
    }
    return loc;
}

bool IniReadToEnd(int fd, std::string* out) {
    out->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file, a negative count an error. After an error, out still holds
        // the bytes read before it.
        if (n <= 0) return n == 0;
        out->append(buf, static_cast<size_t>(n));
    }
}

bool IniReadWholeFile(const std::string& path, std::string* out) {
    out->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = IniReadToEnd(fd, out);
    // close may overwrite errno, so the read's own error is kept across it.
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}
