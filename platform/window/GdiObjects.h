#pragma once
// Drawing objects: pens, brushes, fonts, bitmaps and regions as plain values over Qt's
// QPen, QBrush, QFont, QImage and QRegion. They are selected into a CDC (CDC.h) or handed
// to window calls; none of them holds a platform handle, so they may be copied and are
// freed with their owner. UI thread only (QFont and QImage are not shared across threads
// here). The Qt values are held through QtValue, so this header (and CWnd.h, which every
// window includes) needs no Qt header; a file that uses the Qt value includes Qt's header.

#include <string>

#include "platform/window/QtValue.h"
#include "platform/window/WinDefs.h"

class QFont;
class QImage;
class QRect;
class QRegion;

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    bool IsNull() const { return !m_bCreated; }
    int m_nStyle = PS_SOLID;
    int m_nWidth = 1;
    COLORREF m_color = 0;
    bool m_bCreated = false;
};

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    void DeleteObject() { m_bCreated = false; }
    bool IsNull() const { return !m_bCreated; }
    COLORREF GetColor() const { return m_color; }
    COLORREF m_color = 0;
    bool m_bCreated = false;
};

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

// The 60-byte font record of Win32 (LOGFONTA), kept with its layout so that files holding
// one read back.
struct LOGFONTA_REC {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(LOGFONTA_REC) == 60);

class CFont {
public:
    // Point size in tenths of a point, as the class library takes it (120 = 12 pt); the
    // face is ANSI. Points become pixels at 96 dots per inch, as on the original desktop.
    BOOL CreatePointFont(int pointSizeTenths, const char* faceAnsi);
    // height < 0: character height in pixels; > 0: cell height; 0: a default size.
    BOOL CreateFont(int height, int weight, bool italic, bool underline, const char* faceAnsi);
    BOOL CreateFontIndirect(const LOGFONTA_REC& lf);
    void DeleteObject() { m_bCreated = false; }
    bool IsNull() const { return !m_bCreated; }
    const QFont& GetQFont() const { return *m_font; }
    QtValue<QFont> m_font;
    bool m_bCreated = false;
};

// A bitmap is a 32-bit image (QImage::Format_RGB32). BMP files load through Qt's reader.
class CBitmap {
public:
    // Loads a BMP (or any image Qt reads) from a file-system path. False when missing or
    // unreadable; the bitmap is then empty.
    BOOL LoadFromFile(const std::string& path);
    // Resolves a program-relative name ("skin\kwo\black\main.bmp") through the path
    // resolver, then loads it.
    BOOL LoadFromAsset(const char* relativeName);
    BOOL CreateBitmap(int width, int height, COLORREF fill = 0);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    void DeleteObject();
    bool IsNull() const;
    int Width() const;
    int Height() const;
    // The colour of one pixel; 0 outside.
    COLORREF GetPixel(int x, int y) const;
    QImage& GetImage() { return *m_image; }
    const QImage& GetImage() const { return *m_image; }
    QtValue<QImage> m_image;
};

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;

class CRgn {
public:
    BOOL CreateRectRgn(int l, int t, int r, int b);
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h);
    BOOL CreateEllipticRgn(int l, int t, int r, int b);
    // this = a op b.
    int CombineRgn(const CRgn* a, const CRgn* b, int op);
    BOOL PtInRegion(int x, int y) const;
    void DeleteObject();
    const QRegion& GetRegion() const { return *m_region; }
    QtValue<QRegion> m_region;
};

// The region of every pixel of `image` inside `area` whose colour is not `key`; pixels
// outside `area` are all kept. Used to cut skinned windows along key-coloured corners.
QRegion RegionWithoutKeyPixels(const QImage& image, const QRect& area, COLORREF key);
