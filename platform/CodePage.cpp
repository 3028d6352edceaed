/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page. UTF-8 and UTF-16 are decoded and
 * encoded here one code point at a time, while the ANSI side goes through iconv; ANSI to UTF-8 and
 * back passes through a temporary UTF-16 buffer. The code page name is shared under a mutex, and a
 * generation counter tells each thread when to reopen its own iconv descriptors. The whole-string
 * forms size a worst-case buffer, convert into it and shrink it to the count returned.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

static_assert(std::endian::native == std::endian::little,
              "char16_t text is handed to iconv as UTF-16LE");

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// The byte order is named because iconv may put a byte order mark before the text when asked for
// plain UTF-16.
const char* const kUtf16Name = "UTF-16LE";

std::mutex g_codePageMutex;
// guarded by g_codePageMutex
std::string g_codePage = "CP936";
// Bumped on every change so that each thread's cached converters notice it.
std::atomic<unsigned> g_codePageGeneration{1};

// Returns a copy, since the string may be replaced as soon as the lock is released.
std::string CurrentCodePage() {
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    return g_codePage;
}

// iconv descriptors are not shareable between threads: each thread keeps its own pair.
struct ThreadConverters {
    // 0 differs from the counter's starting value of 1, so a thread's first Refresh opens its
    // descriptors.
    unsigned generation = 0;
    iconv_t toUtf16 = reinterpret_cast<iconv_t>(-1);
    iconv_t fromUtf16 = reinterpret_cast<iconv_t>(-1);

    // Runs at thread exit, as the object is thread_local, and gives the thread's descriptors back.
    ~ThreadConverters() { Close(); }
    void Close() {
        if (toUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf16);
        if (fromUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf16);
        // Back to the invalid value, so that a later Close does not close the same descriptor
        // twice.
        toUtf16 = fromUtf16 = reinterpret_cast<iconv_t>(-1);
    }
    bool Refresh() {
        // Loaded before the name: if the page changes in between, the newer name is filed under
        // the older generation and the next call merely reopens the pair once more.
        unsigned gen = g_codePageGeneration.load(std::memory_order_acquire);
        if (gen != generation) {
            Close();
            std::string cp = CurrentCodePage();
            toUtf16 = iconv_open(kUtf16Name, cp.c_str());
            fromUtf16 = iconv_open(cp.c_str(), kUtf16Name);
            // Recorded even when an open failed, so the failure is not retried until the code page
            // is set again.
            generation = gen;
        }
        return toUtf16 != reinterpret_cast<iconv_t>(-1) &&
               fromUtf16 != reinterpret_cast<iconv_t>(-1);
    }
};

ThreadConverters& Converters() {
    thread_local ThreadConverters converters;
    return converters;
}

template <typename T>
size_t TerminatedLength(const T* s, size_t max) {
    if (!s) return 0;
    size_t n = 0;
    while (n < max && s[n] != 0) ++n;
    return n;
}

// Decodes one UTF-8 character; an invalid or truncated sequence consumes one byte and gives
// U+FFFD.
size_t DecodeUtf8(const unsigned char* s, size_t n, char32_t* cp) {
    // Needs n >= 1; the callers' loops run only while input is left.
    unsigned char b = s[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    size_t len;
    char32_t v;
    char32_t min;
    // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so none of
    // them is accepted as a lead byte.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, v = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, v = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, v = b & 0x07, min = 0x10000;
    } else {
        *cp = kReplacement;
        return 1;
    }
    // Tested before the loop below, which reads s[1] to s[len - 1] without another bounds check.
    if (n < len) {
        *cp = kReplacement;
        return 1;
    }
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            *cp = kReplacement;
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded
            // afresh: E4 41 gives U+FFFD and then 'A'.
            return 1;
        }
        // Each continuation byte adds six bits: E4 BD A0 gives 4, then 0x13D, then 0x4F60.
        v = (v << 6) | (s[i] & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 would be 0), encoded surrogates, and values past the last
    // code point (F4 90 80 80 would be 0x110000).
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        *cp = kReplacement;
        return 1;
    }
    *cp = v;
    return len;
}

// Decodes one UTF-16 character; a lone surrogate gives U+FFFD.
size_t DecodeUtf16(const char16_t* s, size_t n, char32_t* cp) {
    char16_t u = s[0];
    // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 + 0xF400
    // + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && n >= 2 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
        *cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[1] - 0xDC00);
        return 2;
    }
    *cp = (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u;
    return 1;
}

// Needs room for four bytes at `out` and a code point up to 0x10FFFF, which both decoders
// guarantee.
size_t EncodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

size_t EncodeUtf16(char32_t cp, char16_t* out) {
    if (cp < 0x10000) {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    // The remaining 20 bits are split ten and ten: 0x1F600 becomes 0xF600, giving D83D and DE00.
    cp -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
}

}  // namespace

std::string GetAnsiCodePage() { return CurrentCodePage(); }

bool SetAnsiCodePage(const char* name) {
    if (!name || !*name) return false;
    // Both directions are tried, since Refresh needs both; the trial descriptors are closed at
    // once and each thread opens its own later.
    iconv_t a = iconv_open(kUtf16Name, name);
    iconv_t b = iconv_open(name, kUtf16Name);
    bool ok = a != reinterpret_cast<iconv_t>(-1) && b != reinterpret_cast<iconv_t>(-1);
    if (a != reinterpret_cast<iconv_t>(-1)) iconv_close(a);
    if (b != reinterpret_cast<iconv_t>(-1)) iconv_close(b);
    if (!ok) return false;
    {
        std::lock_guard<std::mutex> lock(g_codePageMutex);
        g_codePage = name;
    }
    // Raised only after the name is stored, so a thread that sees the new generation also reads
    // the new name.
    g_codePageGeneration.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

size_t Utf8ToUtf16(const char* src, size_t srcLen, char16_t* dst, size_t dstCap) {
    if (!dst) return 0;
    size_t n = TerminatedLength(src, srcLen);
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    size_t in = 0, out = 0;
    while (in < n) {
        char32_t cp;
        size_t used = DecodeUtf8(s + in, n - in, &cp);
        char16_t units[2];
        size_t len = EncodeUtf16(cp, units);
        // The character is encoded before the room is checked, so a surrogate pair is never
        // started with one unit left.
        if (out + len > dstCap) break;
        memcpy(dst + out, units, len * sizeof(char16_t));
        out += len;
        in += used;
    }
    return out;
}

size_t Utf16ToUtf8(const char16_t* src, size_t srcLen, char* dst, size_t dstCap) {
    if (!dst) return 0;
    size_t n = TerminatedLength(src, srcLen);
    size_t in = 0, out = 0;
    while (in < n) {
        char32_t cp;
        size_t used = DecodeUtf16(src + in, n - in, &cp);
        char bytes[4];
        size_t len = EncodeUtf8(cp, bytes);
        // Stops at the first character that does not fit, even if a shorter one follows, so the
        // output is an unbroken prefix of the text.
        if (out + len > dstCap) break;
        memcpy(dst + out, bytes, len);
        out += len;
        in += used;
    }
    return out;
}

size_t AnsiToUtf16(const char* src, size_t srcLen, char16_t* dst, size_t dstCap) {
    if (!dst) return 0;
    size_t n = TerminatedLength(src, srcLen);
    if (n == 0 || dstCap == 0) return 0;
    ThreadConverters& conv = Converters();
    if (!conv.Refresh()) return 0;
    // Null arguments return the descriptor to its initial state, so nothing from this thread's
    // previous conversion carries over.
    iconv(conv.toUtf16, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(src);
    size_t inLeft = n;
    char* out = reinterpret_cast<char*>(dst);
    // iconv counts in bytes, so the capacity is scaled here and the result divided back on return.
    size_t outLeft = dstCap * sizeof(char16_t);
    while (inLeft > 0) {
        // iconv advances both pointers and both counts even when it fails, so the loop can resume
        // where it stopped.
        size_t r = iconv(conv.toUtf16, &in, &inLeft, &out, &outLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == EILSEQ || errno == EINVAL) {
            // A byte that starts no valid character (or a character cut off at the end of
            // the source): one replacement character, then go on after it.
            if (outLeft < sizeof(char16_t)) break;
            char16_t rep = static_cast<char16_t>(kReplacement);
            memcpy(out, &rep, sizeof rep);
            out += sizeof rep;
            outLeft -= sizeof rep;
            ++in;
            --inLeft;
            iconv(conv.toUtf16, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        break;  // E2BIG: iconv stopped before the character that does not fit
    }
    return (dstCap * sizeof(char16_t) - outLeft) / sizeof(char16_t);
}

size_t Utf16ToAnsi(const char16_t* src, size_t srcLen, char* dst, size_t dstCap) {
    if (!dst) return 0;
    size_t n = TerminatedLength(src, srcLen);
    if (n == 0 || dstCap == 0) return 0;
    ThreadConverters& conv = Converters();
    if (!conv.Refresh()) return 0;
    iconv(conv.fromUtf16, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(src));
    size_t inLeft = n * sizeof(char16_t);
    char* out = dst;
    size_t outLeft = dstCap;
    while (inLeft > 0) {
        size_t r = iconv(conv.fromUtf16, &in, &inLeft, &out, &outLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == EILSEQ || errno == EINVAL) {
            // A character the code page cannot represent, or a lone surrogate: '?'.
            if (outLeft < 1) break;
            *out++ = '?';
            --outLeft;
            const auto* at = reinterpret_cast<const char16_t*>(in);
            char32_t cp;
            // A surrogate pair is skipped whole, so a character outside the code page becomes one
            // '?' rather than two.
            size_t used = DecodeUtf16(at, inLeft / sizeof(char16_t), &cp);
            in += used * sizeof(char16_t);
            inLeft -= used * sizeof(char16_t);
            iconv(conv.fromUtf16, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        break;  // E2BIG
    }
    return dstCap - outLeft;
}

size_t AnsiToUtf8Bytes(const char* src, size_t srcLen, char* dst, size_t dstCap) {
    size_t n = TerminatedLength(src, srcLen);
    // Every code page yields at most one UTF-16 unit per source byte.
    std::u16string wide(n, u'\0');
    size_t units = AnsiToUtf16(src, n, wide.data(), wide.size());
    // Passes on `units`, not n: four GBK bytes holding two characters fill only two of the four
    // units.
    return Utf16ToUtf8(wide.data(), units, dst, dstCap);
}

size_t Utf8ToAnsiBytes(const char* src, size_t srcLen, char* dst, size_t dstCap) {
    size_t n = TerminatedLength(src, srcLen);
    // There are never more units than bytes: one to three bytes give one unit, four bytes give
    // two.
    std::u16string wide(n, u'\0');
    size_t units = Utf8ToUtf16(src, n, wide.data(), wide.size());
    return Utf16ToAnsi(wide.data(), units, dst, dstCap);
}

std::string AnsiToUtf8String(std::string_view ansi) {
    size_t n = TerminatedLength(ansi.data(), ansi.size());
    // Worst case: each source byte yields one unit, and a unit takes at most three UTF-8 bytes, as
    // U+FFFD does.
    std::string out(n * 3, '\0');
    out.resize(AnsiToUtf8Bytes(ansi.data(), n, out.data(), out.size()));
    return out;
}

std::string Utf8ToAnsiString(std::string_view utf8) {
    size_t n = TerminatedLength(utf8.data(), utf8.size());
    // At most four ANSI bytes per UTF-16 unit (GB18030), and no more units than bytes.
    std::string out(n * 4, '\0');
    out.resize(Utf8ToAnsiBytes(utf8.data(), n, out.data(), out.size()));
    return out;
}

std::u16string Utf8ToUtf16String(std::string_view utf8) {
    size_t n = TerminatedLength(utf8.data(), utf8.size());
    std::u16string out(n, u'\0');
    out.resize(Utf8ToUtf16(utf8.data(), n, out.data(), out.size()));
    return out;
}

std::string Utf16ToUtf8String(std::u16string_view utf16) {
    size_t n = TerminatedLength(utf16.data(), utf16.size());
    // A lone unit needs at most three bytes, and a surrogate pair needs four for its two units.
    std::string out(n * 3, '\0');
    out.resize(Utf16ToUtf8(utf16.data(), n, out.data(), out.size()));
    return out;
}

const char* AnsiLiteral(const char* utf8) {
    if (!utf8) return "";
    static std::mutex mutex;
    // Node-based: the strings never move, so the pointers handed out stay valid.
    static std::unordered_map<std::string, std::string> converted;
    // The code page is part of the key, so after a change the same text is converted anew while
    // pointers handed out earlier keep their old text.
    std::string key = GetAnsiCodePage();
    // The zero byte separates the two parts unambiguously, since neither C string can contain one.
    key.push_back('\0');
    key.append(utf8);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = converted.find(key);
    // Converts with the lock held, and Refresh may take g_codePageMutex inside it, so code holding
    // that mutex must not call this function.
    if (it == converted.end()) it = converted.emplace(key, Utf8ToAnsiString(utf8)).first;
    return it->second.c_str();
}
