#include "libs/uxora/Language.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/IniFile.h"
#include "platform/PathResolver.h"

namespace {

const char* const kFiles[] = {"chinese_prc.ini", "chinese_big5.ini", "english_us.ini"};
constexpr int kLanguageCount = 3;
const char* const kSettingsFile = "data\\uxora.ini";

struct LanguageTable {
    std::mutex mutex;
    int index = -1;  // -1: not read from the settings yet
    std::string path;
    // section|key (lower case) -> ANSI text; node-based, so the strings stay where they are.
    std::map<std::string, std::unique_ptr<std::string>> texts;
    // Texts of earlier languages: callers may still hold their pointers.
    std::vector<std::unique_ptr<std::string>> retired;
};

// Caller holds the lock.
void RetireTexts(LanguageTable& t) {
    for (auto& kv : t.texts) {
        if (kv.second) {
            t.retired.push_back(std::move(kv.second));
        }
    }
    t.texts.clear();
}

LanguageTable& Table() {
    static auto* t = new LanguageTable;
    return *t;
}

std::string Lower(const char* s) {
    std::string r(s ? s : "");
    for (char& c : r) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return r;
}

// The interface language a first start takes from the user's locale: the first set one of
// LC_ALL, LC_MESSAGES and LANG, as the C library chooses the messages' locale. Simplified
// Chinese for the mainland and Singapore, traditional for Taiwan, Hong Kong and Macau,
// English for everything else (also "C" and no locale at all).
int LanguageFromLocale() {
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            name = value;
            break;
        }
    }
    if (!name) {
        return 2;
    }
    // language_TERRITORY[.codeset][@modifier]
    std::string territory = Lower(std::string(name, std::strcspn(name, ".@")).c_str());
    if (territory == "zh_cn" || territory == "zh_sg") {
        return 0;
    }
    if (territory == "zh_tw" || territory == "zh_hk" || territory == "zh_mo") {
        return 1;
    }
    return 2;
}

// Caller holds the lock.
void EnsureLoaded(LanguageTable& t) {
    if (t.index >= 0) {
        return;
    }
    const std::string settings = ResolvePath(kSettingsFile);
    int idx;
    if (IniReadString(settings, "Language", "index", "").empty()) {
        // A first start: the locale chooses, and the choice is kept so that later runs do
        // not follow a changed locale.
        idx = LanguageFromLocale();
        IniWriteInt(settings, "Language", "index", idx);
    } else {
        idx = IniReadInt(settings, "Language", "index", 0);
    }
    t.index = idx >= 0 && idx < kLanguageCount ? idx : 0;
    t.path = ResolvePath((std::string("lang\\") + kFiles[t.index]).c_str());
    RetireTexts(t);
}

// Caller holds the lock. The ANSI text, or null when the file lacks the key.
const std::string* Lookup(LanguageTable& t, const char* section, const char* key) {
    EnsureLoaded(t);
    std::string id = Lower(section) + "|" + Lower(key);
    auto it = t.texts.find(id);
    if (it == t.texts.end()) {
        std::string ansi;
        auto text = ReadLanguageText(t.path, section, key, &ansi)
                        ? std::make_unique<std::string>(std::move(ansi))
                        : nullptr;
        it = t.texts.emplace(id, std::move(text)).first;
    }
    return it->second.get();
}

}  // namespace

const char* GetLanguageString(const char* section, const char* key) {
    if (!key) {
        return "";
    }
    LanguageTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const std::string* text = Lookup(t, section ? section : LANGUAGE_DEFAULT_SECTION, key);
    return text ? text->c_str() : key;
}

const char* GetLanguageFormat(const char* section, const char* key, const char* args) {
    const char* text = GetLanguageString(section, key);
    if (text != key && LanguageFormatMatches(text, args)) {
        return text;
    }
    return key;
}

std::string FormatLanguageString(const char* section, const char* key, const char* args, ...) {
    const char* fmt = GetLanguageFormat(section, key, args);
    char buf[2048];
    va_list ap;
    va_start(ap, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::vsnprintf(buf, sizeof(buf), fmt, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n < 0) {
        return std::string(key ? key : "");
    }
    return std::string(buf);
}

int GetLanguage() {
    LanguageTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    EnsureLoaded(t);
    return t.index;
}

bool SetLanguage(int index) {
    if (index < 0 || index >= kLanguageCount) {
        return false;
    }
    IniWriteInt(ResolvePath(kSettingsFile), "Language", "index", index);
    LanguageTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.index = -1;
    EnsureLoaded(t);
    // The file may not have been written (read-only data folder): the choice holds anyway
    // for this run.
    t.index = index;
    t.path = ResolvePath((std::string("lang\\") + kFiles[index]).c_str());
    RetireTexts(t);
    return true;
}

const char* GetLanguageFileName(int index) {
    return index >= 0 && index < kLanguageCount ? kFiles[index] : nullptr;
}

int GetLanguageCount() { return kLanguageCount; }

void ReloadLanguage() {
    LanguageTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.index = -1;
    RetireTexts(t);
}
