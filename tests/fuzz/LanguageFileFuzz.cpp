// libFuzzer target over the language files and the format check. The input is a language file
// with one section, key and caller's argument list: a text is found exactly when the settings
// reader holds the key, and a format the check accepts (the text found, and the key that
// stands in for a missing one) must take exactly the caller's arguments as the C library
// itself reads the format; it is then printed with arguments of those types.
//
// Input: u8 section length, u8 key length, u8 argument count (at most 4, letters taken from
// "dDsfp" by the bytes that follow), then section, key, argument bytes, then the file.

#include <printf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzFields.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzSeeds.h"
#include "libs/uxora/ini/LanguageText.h"
#include "platform/IniFile.h"

namespace {

// Whether one argument type as the C library reads it is what a letter stands for.
bool Takes(char letter, int type) {
    if (type & PA_FLAG_PTR) return false;  // %n and its kin write through the argument
    const int base = type & ~PA_FLAG_MASK;
    const int flags = type & PA_FLAG_MASK;
    switch (letter) {
        case 'd':
            return (base == PA_INT && (flags == 0 || flags == PA_FLAG_SHORT)) ||
                   (base == PA_CHAR && flags == 0);
        case 'D':
            return base == PA_INT && (flags == PA_FLAG_LONG || flags == PA_FLAG_LONG_LONG);
        case 's':
            return type == PA_STRING;
        case 'f':
            return type == PA_DOUBLE;
        case 'p':
            return type == PA_POINTER;
        default:
            return false;
    }
}

bool LibraryAgrees(const char* format, const std::string& args) {
    int types[16];
    const size_t n = parse_printf_format(format, 16, types);
    if (n != args.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!Takes(args[i], types[i])) return false;
    }
    return true;
}

// Prints format with one argument of each letter's type, in order.
template <typename... T>
void Print(const char* format, const char* args, T... values) {
    if (*args == '\0') {
        char buf[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        snprintf(buf, sizeof buf, format, values...);
#pragma GCC diagnostic pop
        return;
    }
    if constexpr (sizeof...(T) < 4) {
        static const char kText[] = "text";
        switch (*args) {
            case 'd': return Print(format, args + 1, values..., 7);
            case 'D': return Print(format, args + 1, values..., 7LL);
            case 's': return Print(format, args + 1, values..., kText);
            case 'f': return Print(format, args + 1, values..., 0.5);
            case 'p': return Print(format, args + 1, values..., static_cast<const void*>(kText));
        }
    }
    abort();  // more arguments than the input can name
}

void CheckFormat(const char* format, const std::string& args) {
    if (!LanguageFormatMatches(format, args.c_str())) return;
    if (!LibraryAgrees(format, args)) abort();
    Print(format, args.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    auto seed = [](const std::string& s, const std::string& k, const std::string& args,
                   const std::string& file) {
        std::string letters;
        for (char c : args) letters += static_cast<char>(std::string("dDsfp").find(c));
        return FuzzFields({s, k, letters}, file);
    };
    WriteFuzzSeeds(argc, argv,
                   {seed("NUVRO", "call", "", "[NUVRO]\ncall=Call\n"),
                    seed("VMControl", "busy", "s", "[VMControl]\nbusy=%s is in a call\n"),
                    seed("NUVRO", "t", "sd", "[NUVRO]\nt=\"%-8s|%5d\\n\\\\\"\n"),
                    seed("NUVRO", "n", "D", "[NUVRO]\nn=%lld of %*d\n"),
                    seed("nuvro", "F", "fp", "\xEF\xBB\xBF[NUVRO]\r\nf=%5.2f %p \xE5\x91\xBC\r\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> f;
    size_t head = 0;
    if (!SplitFuzzFields(data, size, 3, true, &f, &head) || data[2] > 4) return 0;
    const std::string& section = f[0];
    const std::string& key = f[1];
    std::string args;
    for (size_t i = 0; i < data[2]; ++i) {
        args += "dDsfp"[data[head - data[2] + i] % 5];
    }

    static const std::string path = (FuzzScratchDir() / "lang.ini").string();
    FuzzWriteFile(path, data + head, size - head);

    std::string text;
    const bool found = ReadLanguageText(path, section.c_str(), key.c_str(), &text);
    const bool held = IniReadString(path, section.c_str(), key.c_str(), "\x01") != "\x01";
    if (found != held) abort();
    if (found) CheckFormat(text.c_str(), args);
    CheckFormat(key.c_str(), args);
    return 0;
}
