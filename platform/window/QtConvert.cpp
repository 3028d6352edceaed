/*
 * Converts text between ANSI and QString by way of UTF-8; null or empty input gives an empty
 * result.
 */
#include "platform/window/QtConvert.h"

#include "platform/CodePage.h"

QString AnsiToQString(const char* ansi) {
    if (!ansi || !*ansi) {
        return QString();
    }
    return QString::fromStdString(AnsiToUtf8String(ansi));
}

QString AnsiToQString(const std::string& ansi) { return AnsiToQString(ansi.c_str()); }

std::string QStringToAnsi(const QString& text) {
    if (text.isEmpty()) {
        return std::string();
    }
    return Utf8ToAnsiString(text.toStdString());
}
