#pragma once
// Finds the font file for the on-screen text with fontconfig. The face a channel stores is
// usually a Windows face ("黑体", "宋体") that this machine does not have; the match also
// asks for every character of the text, so a font that can draw them (the installed CJK
// font) wins over one that merely exists.

#include <string>

// Any thread. The file of the best match, or "" when fontconfig finds nothing.
std::string FindOsdFontFile(const std::string& faceUtf8, bool bold, bool italic,
                            const std::string& textUtf8);
