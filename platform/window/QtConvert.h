#pragma once
// The edge between the program's values and Qt's: ANSI text (the system code page) and
// QString, COLORREF (0x00BBGGRR) and QColor, RECT and QRect. The only place where ANSI
// meets QString. Any thread.

#include <QColor>
#include <QRect>
#include <QString>
#include <string>

#include "platform/Win32Types.h"

QString AnsiToQString(const char* ansi);
QString AnsiToQString(const std::string& ansi);
std::string QStringToAnsi(const QString& text);
// The program's fixed UTF-8 literals.
inline QString Utf8ToQString(const char* utf8) { return QString::fromUtf8(utf8); }

inline QColor ColorRefToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF QColorToColorRef(const QColor& c) {
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()),
               static_cast<BYTE>(c.blue()));
}
// QImage pixels (0xAARRGGBB) to COLORREF and back.
inline COLORREF QRgbToColorRef(unsigned int rgb) {
    return RGB(static_cast<BYTE>((rgb >> 16) & 0xFF), static_cast<BYTE>((rgb >> 8) & 0xFF),
               static_cast<BYTE>(rgb & 0xFF));
}
inline unsigned int ColorRefToQRgb(COLORREF c) {
    return 0xFF000000u | (static_cast<unsigned>(GetRValue(c)) << 16) |
           (static_cast<unsigned>(GetGValue(c)) << 8) | GetBValue(c);
}

// RECT is {left, top, right, bottom} with right/bottom outside; QRect keeps width/height.
inline QRect RectToQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
inline RECT QRectToRect(const QRect& r) {
    return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}
