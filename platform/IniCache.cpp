/*
 * Answers settings lookups from parsed copies held in memory, one per path string. A lookup stats
 * the file, takes the copy whose stamp matches or else reads and parses the file, then searches
 * the section and key tables. Copies are not modified once shared, so a reader goes on using its
 * own while another thread replaces or erases the table entry.
 */
#include "platform/IniCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/IniSyntax.h"

namespace {

struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
};

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && SameTime(a.mtime, b.mtime) &&
           SameTime(a.ctime, b.ctime);
}

int64_t Nanos(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// True when both times lie more than one step of the file system's clock before `readStart`,
// so that any later change must carry a different change time.
bool SettledBefore(const FileStamp& s, const timespec& readStart) {
    // Zero nanoseconds in both times are taken to mean whole-second stamps; a wrong guess here
    // only delays keeping the copy.
    const bool wholeSeconds = s.ctime.tv_nsec == 0 && s.mtime.tv_nsec == 0;
    const int64_t step = wholeSeconds ? int64_t{2000000000} : int64_t{100000000};
    // With the 100 ms step, a file changed at 10.01 s and read at 10.05 s misses the limit of 9.95
    // s; read at 10.20 s, it meets the limit of 10.10 s.
    const int64_t limit = Nanos(readStart) - step;
    return Nanos(s.ctime) < limit && Nanos(s.mtime) < limit;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

using KeyTable = std::unordered_map<std::string, std::string>;

struct ParsedCopy {
    FileStamp stamp;
    std::unordered_map<std::string, KeyTable> sections;  // lower-case names
};

void Parse(const std::string& text, ParsedCopy* copy) {
    KeyTable* current = nullptr;  // null outside a section and in a repeated one
    for (const IniLine& l : IniSplitLines(text)) {
        std::string_view line(text.data() + l.begin, l.end - l.begin);
        std::string_view name, key, value;
        if (IniSectionName(line, &name)) {
            auto [it, inserted] = copy->sections.try_emplace(Lower(name));
            // The pointer survives later insertions, as unordered_map does not move its elements
            // when it grows.
            current = inserted ? &it->second : nullptr;
        } else if (current && IniKeyValue(line, &key, &value)) {
            current->try_emplace(Lower(key), IniStripQuotes(value));
        }
    }
}

std::atomic<size_t> g_parsed{0};

std::mutex g_mutex;
std::unordered_map<std::string, std::shared_ptr<const ParsedCopy>> g_copies;

std::shared_ptr<const ParsedCopy> Cached(const std::string& path, const FileStamp& now) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_copies.find(path);
    if (it == g_copies.end()) return nullptr;
    if (SameStamp(it->second->stamp, now)) return it->second;
    g_copies.erase(it);
    return nullptr;
}

void Forget(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_copies.erase(path);
}

// Reads and parses the file; keeps the copy when it is safe to (see the header).
std::shared_ptr<const ParsedCopy> ReadCopy(const std::string& path) {
    timespec readStart{};
    // File stamps are wall-clock times, hence CLOCK_REALTIME; it is read before the open so that a
    // change during the read counts as recent.
    clock_gettime(CLOCK_REALTIME, &readStart);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat before, after;
    std::string text;
    // Both stamps come from the open descriptor, so they describe the file actually read even if
    // another is renamed over the path meanwhile.
    bool ok = fstat(fd, &before) == 0 && IniReadToEnd(fd, &text) && fstat(fd, &after) == 0;
    close(fd);
    if (!ok) return nullptr;
    auto copy = std::make_shared<ParsedCopy>();
    copy->stamp = StampOf(after);
    Parse(text, copy.get());
    g_parsed.fetch_add(1, std::memory_order_relaxed);
    // A file written while it was read, or too recently to tell a later change by its
    // stamps, is used this once and read again next time.
    if (SameStamp(StampOf(before), copy->stamp) && SettledBefore(copy->stamp, readStart)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Two threads may parse the same file at once and the later store wins; if that leaves an
        // outdated copy, its stamp fails the comparison at the next lookup.
        g_copies[path] = copy;
    }
    return copy;
}

}  // namespace

// `value` is written only on success, so a caller's earlier contents survive a false return.
bool IniCachedLookUp(const std::string& path, std::string_view section, std::string_view key,
                     std::string* value) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // Releases the table's hold on a copy whose file can no longer be stat'ed.
        Forget(path);
        return false;
    }
    std::shared_ptr<const ParsedCopy> copy = Cached(path, StampOf(st));
    if (!copy) copy = ReadCopy(path);
    if (!copy) return false;
    auto s = copy->sections.find(Lower(section));
    if (s == copy->sections.end()) return false;
    auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return false;
    *value = k->second;
    return true;
}

// Relaxed order is enough, as no other data is published through this counter.
size_t IniParsedCopiesMade() { return g_parsed.load(std::memory_order_relaxed); }
