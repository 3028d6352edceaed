/*
 * Turns the recent-call list into a flat run of little-endian numbers and name bytes, and back.
 * Reading walks the fields in file order and stops at the first that fails. Writing sends each
 * field through one Writer that remembers a failure, so success is judged once, before the
 * finished file takes the list's name.
 */
#include "ui/trees/RecentCallFile.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/ByteOrder.h"

namespace {

std::atomic<size_t> g_writeLimit{SIZE_MAX};

// On a short read *out keeps its old value, so callers must test the result first.
bool ReadU32(FILE* f, DWORD* out) {
    BYTE b[4];
    if (fread(b, 1, sizeof(b), f) != sizeof(b)) {
        return false;
    }
    *out = GetU32LE(b);
    return true;
}

// A file writer that honours the test limit.
struct Writer {
    FILE* f;
    size_t written = 0;
    // Once false it stays false: later calls return at once, so nothing is written after a gap.
    bool ok = true;
    void Bytes(const void* p, size_t n) {
        if (!ok) {
            return;
        }
        // A write that would cross the limit is refused whole. With limit 10, two U32 calls reach
        // 8 and the third (12) fails.
        if (written + n > g_writeLimit.load()) {
            ok = false;
            return;
        }
        ok = fwrite(p, 1, n, f) == n;
        written += n;
    }
    void U32(DWORD v) {
        BYTE b[4];
        PutU32LE(b, v);
        Bytes(b, sizeof(b));
    }
};

}  // namespace

std::vector<tag_RECENT_CALL_ENTRY> ReadRecentCallFile(const std::string& path) {
    std::vector<tag_RECENT_CALL_ENTRY> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return out;
    }
    DWORD count = 0;
    if (ReadU32(f, &count)) {
        // A damaged count of 4000000000 becomes 20 here.
        const size_t n = count < RECENT_CALL_MAX ? count : RECENT_CALL_MAX;
        for (size_t i = 0; i < n; ++i) {
            tag_RECENT_CALL_ENTRY e;
            DWORD length = 0;
            // The length is checked before the resize, so a damaged value can't cause a huge
            // allocation.
            if (!ReadU32(f, &e.Type) || !ReadU32(f, &e.ID) || !ReadU32(f, &length) || length > RECENT_CALL_NAME_MAX) {
                break;
            }
            e.Name.resize(length);
            if (length != 0 && fread(e.Name.data(), 1, length, f) != length) {
                break;
            }
            out.push_back(std::move(e));
        }
    }
    fclose(f);
    return out;
}

bool WriteRecentCallFile(const std::string& path, const std::vector<tag_RECENT_CALL_ENTRY>& entries) {
    const std::string temp = path + ".tmp";
    FILE* f = fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const size_t n = entries.size() < RECENT_CALL_MAX ? entries.size() : RECENT_CALL_MAX;
    Writer w{f};
    w.U32(static_cast<DWORD>(n));
    // Starts past the oldest surplus: of 25 entries, n is 20 and i runs from 5 to 24.
    for (size_t i = entries.size() - n; i < entries.size(); ++i) {
        const tag_RECENT_CALL_ENTRY& e = entries[i];
        const size_t length = e.Name.size() < RECENT_CALL_NAME_MAX ? e.Name.size() : RECENT_CALL_NAME_MAX;
        w.U32(e.Type);
        w.U32(e.ID);
        w.U32(static_cast<DWORD>(length));
        w.Bytes(e.Name.data(), length);
    }
    // fflush hands the buffered bytes to the system, then fsync forces them to disk; both must
    // precede the rename.
    bool ok = w.ok && fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose stands first so that the file is closed even after a failure.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void SetRecentCallWriteLimitForTest(size_t bytes) { g_writeLimit.store(bytes); }
