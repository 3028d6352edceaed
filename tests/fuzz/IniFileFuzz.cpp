// libFuzzer target over the settings-file reader and writer. The input is a settings file and
// one section, key and value: reads through the parsed copy must agree with the writer's own
// locator over the same text, and a write must either be refused with the file untouched or
// read back as the value it wrote, leaving another entry's value as it was.
//
// Input: u8 section length, u8 key length, u8 value length, then those bytes, then the file.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzFields.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzSeeds.h"
#include "platform/IniFile.h"
#include "platform/IniSyntax.h"

namespace {

std::string FileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// What a read of (section, key) must give for this text: the writer's locator's answer.
std::string Expected(const std::string& text, const std::string& section, const std::string& key,
                     const char* def) {
    const std::string_view s = IniTrim(section), k = IniTrim(key);
    if (s.empty() || k.empty()) return def;
    IniLocation loc = IniFind(text, IniSplitLines(text), s, k);
    return loc.keyFound ? std::string(IniStripQuotes(loc.value)) : std::string(def);
}

void CheckRead(const std::string& path, const std::string& text, const std::string& section,
               const std::string& key) {
    if (IniReadString(path, section.c_str(), key.c_str(), "\x01") !=
        Expected(text, section, key, "\x01")) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    auto seed = [](const std::string& s, const std::string& k, const std::string& v,
                   const std::string& file) { return FuzzFields({s, k, v}, file); };
    WriteFuzzSeeds(argc, argv,
                   {seed("s", "b", "2", "[s]\na=1\r"),
                    seed("Generic", "Volume", "5", "; c\r\n[Generic]\r\nVolume = 3 \r\n"),
                    seed("net", "Host", "'10.0.0.1'", "[a]\nx=1\n[Net]\nhost=\"q\"\n[net]\nh=2"),
                    seed("s", "k=x", "v", "[s]\n;k=1\n[k]\n"),
                    seed("s]", "a", "v", "[s]\na=1\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Names and values are C strings: each ends at its first NUL.
    std::vector<std::string> f;
    size_t at = 0;
    if (!SplitFuzzFields(data, size, 3, true, &f, &at)) return 0;
    const std::string& section = f[0];
    const std::string& key = f[1];
    const std::string& value = f[2];
    const std::string text(reinterpret_cast<const char*>(data) + at, size - at);
    static const std::string path = (FuzzScratchDir() / "fuzz.ini").string();

    FuzzWriteFile(path, text.data(), text.size());
    CheckRead(path, text, section, key);
    CheckRead(path, text, "s", "a");
    (void)IniReadInt(path, section.c_str(), key.c_str(), 7);
    char small[4];
    if (IniReadString(path, section.c_str(), key.c_str(), "", small, sizeof small) > 3) abort();

    // Round trip through the writer.
    const bool same = IniSameName(IniTrim(section), "s") && IniSameName(IniTrim(key), "a");
    const std::string other = IniReadString(path, "s", "a", "\x01");
    if (IniWriteString(path, section.c_str(), key.c_str(), value.c_str())) {
        const std::string want(IniStripQuotes(IniTrim(value)));
        if (IniReadString(path, section.c_str(), key.c_str(), "\x01") != want) abort();
        if (!same && IniReadString(path, "s", "a", "\x01") != other) abort();
        CheckRead(path, FileText(path), section, key);
    } else if (FileText(path) != text) {
        abort();
    }
    if (IniWriteString(path, section.c_str(), key.c_str(), nullptr) &&
        IniReadString(path, section.c_str(), key.c_str(), "\x01") != "\x01") {
        abort();
    }
    return 0;
}
