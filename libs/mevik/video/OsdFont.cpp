/*
 * Builds a fontconfig pattern from face, weight, slant and the characters of the text, and returns
 * the file of the closest match. The whole lookup runs under one mutex, and the patterns and the
 * character set are freed before it returns.
 */
#include "libs/mevik/video/OsdFont.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace {
std::mutex g_fcMutex;  // fontconfig's default configuration is not meant for parallel use
}

std::string FindOsdFontFile(const std::string& faceUtf8, bool bold, bool italic,
                            const std::string& textUtf8) {
    std::lock_guard<std::mutex> lock(g_fcMutex);
    if (!FcInit()) return std::string();
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return std::string();
    if (!faceUtf8.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceUtf8.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcCharSet* chars = FcCharSetCreate();
    const FcChar8* p = reinterpret_cast<const FcChar8*>(textUtf8.data());
    int left = static_cast<int>(textUtf8.size());
    while (left > 0) {
        FcChar32 c;
        int n = FcUtf8ToUcs4(p, &c, left);
        // Malformed UTF-8 ends the scan; the characters gathered so far still take part in the
        // match.
        if (n <= 0) break;
        // Spaces and control characters need no glyph, so they put no demand on the font.
        if (c > ' ') FcCharSetAddChar(chars, c);
        p += n;
        left -= n;
    }
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    // The pattern holds its own reference to the set by now.
    FcCharSetDestroy(chars);
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match != nullptr) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr)
            file = reinterpret_cast<const char*>(path);
        // The path belongs to the match, so it has to be copied into the string before this.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}
