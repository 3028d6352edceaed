/*
 * Implements the drawing objects as values over Qt types. Pens and brushes just record their
 * attributes, while fonts, bitmaps and regions hold a heap-allocated Qt value through QtValue,
 * whose members are defined here because the header sees the Qt types only as forward
 * declarations. The creation methods replace the held value, and a bitmap that fails to load or
 * has no size becomes a null image. The last function scans an image and builds a region that
 * leaves out its key-coloured pixels.
 */
#include "platform/window/GdiObjects.h"

#include <QFont>
#include <QImage>
#include <QRegion>

#include "platform/PathResolver.h"
#include "platform/window/CDC.h"
#include "platform/window/FontAlias.h"
#include "platform/window/QtConvert.h"

template <class T>
QtValue<T>::QtValue() : m_pValue(new T()) {}

// Each copy allocates its own value, so two holders never share or double-delete a pointer.
template <class T>
QtValue<T>::QtValue(const QtValue& other) : m_pValue(new T(*other.m_pValue)) {}

// Assigns into the existing allocation, so references handed out earlier, such as those from
// GetImage, keep pointing at the live object.
template <class T>
QtValue<T>& QtValue<T>::operator=(const QtValue& other) {
    *m_pValue = *other.m_pValue;
    return *this;
}

template <class T>
QtValue<T>& QtValue<T>::operator=(const T& value) {
    *m_pValue = value;
    return *this;
}

template <class T>
QtValue<T>::~QtValue() {
    delete m_pValue;
}

// The templates are defined in this source file, so each type used elsewhere needs an explicit
// instantiation here, or linking fails.
template class QtValue<QFont>;
template class QtValue<QImage>;
template class QtValue<QRegion>;

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    m_nStyle = style;
    m_nWidth = width < 1 ? 1 : width;
    m_color = color;
    m_bCreated = true;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    m_color = color;
    m_bCreated = true;
    return TRUE;
}

BOOL CFont::CreatePointFont(int pointSizeTenths, const char* faceAnsi) {
    // The minus sign selects character height in CreateFont: 120 tenths are 12 points, which
    // become 16 pixels and are passed as -16.
    return CreateFont(-PointsToPixels(pointSizeTenths / 10.0), FW_NORMAL, false, false,
                      faceAnsi);
}

BOOL CFont::CreateFont(int height, int weight, bool italic, bool underline,
                       const char* faceAnsi) {
    QFont f(AnsiToQString(faceAnsi));
    // A positive height is the cell height; the character height is about 7/8 of it.
    int px = height < 0 ? -height : (height > 0 ? height * 7 / 8 : PointsToPixels(9));
    // setPixelSize needs a positive size, and a cell height of 1 would give 1 * 7 / 8 = 0.
    f.setPixelSize(px < 1 ? 1 : px);
    // Weights collapse to two steps: 700 and above is bold, anything lighter is normal.
    f.setWeight(weight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    f.setItalic(italic);
    f.setUnderline(underline);
    m_font = f;
    m_bCreated = true;
    return TRUE;
}

BOOL CFont::CreateFontIndirect(const LOGFONTA_REC& lf) {
    char face[33];
    // A 32-character face name fills the field with no terminator, so the copy has one extra byte
    // for it.
    memcpy(face, lf.lfFaceName, 32);
    face[32] = 0;
    return CreateFont(lf.lfHeight, lf.lfWeight, lf.lfItalic != 0, lf.lfUnderline != 0, face);
}

BOOL CBitmap::LoadFromFile(const std::string& path) {
    QImage img;
    if (!img.load(QString::fromStdString(path))) {
        m_image = QImage();
        return FALSE;
    }
    // Every loaded picture ends up in the same 32-bit format as created bitmaps, whatever the
    // file's own depth.
    m_image = img.convertToFormat(QImage::Format_RGB32);
    return TRUE;
}

BOOL CBitmap::LoadFromAsset(const char* relativeName) {
    if (!relativeName || !*relativeName) {
        m_image = QImage();
        return FALSE;
    }
    return LoadFromFile(ResolvePath(relativeName));
}

BOOL CBitmap::CreateBitmap(int width, int height, COLORREF fill) {
    if (width <= 0 || height <= 0) {
        m_image = QImage();
        return FALSE;
    }
    m_image = QImage(width, height, QImage::Format_RGB32);
    m_image->fill(QColor::fromRgb(ColorRefToQRgb(fill)));
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    return CreateBitmap(width, height, 0);
}

void CBitmap::DeleteObject() {
    m_image = QImage();
}

bool CBitmap::IsNull() const {
    return m_image->isNull();
}

int CBitmap::Width() const {
    return m_image->width();
}

int CBitmap::Height() const {
    return m_image->height();
}

COLORREF CBitmap::GetPixel(int x, int y) const {
    // An empty bitmap has no valid coordinates, so it also answers 0, which cannot be told from a
    // black pixel.
    if (!m_image->valid(x, y)) {
        return 0;
    }
    return QRgbToColorRef(m_image->pixel(x, y));
}

BOOL CRgn::PtInRegion(int x, int y) const {
    return m_region->contains(QPoint(x, y));
}

void CRgn::DeleteObject() {
    m_region = QRegion();
}

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) {
    // The right and bottom edges are exclusive: 0, 0, 10, 10 covers pixels 0 to 9. Normalizing
    // accepts swapped edges.
    m_region = QRegion(QRect(l, t, r - l, b - t).normalized());
    return TRUE;
}

BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    // The rectangle with its four corners cut by ellipses of w x h.
    QRect rc(l, t, r - l, b - t);
    QRegion reg(rc);
    // Corner ellipses larger than the rectangle are limited to its size, so they do not reach past
    // the opposite side.
    int ew = std::min(w, rc.width());
    int eh = std::min(h, rc.height());
    if (ew > 1 && eh > 1) {
        // Each entry is a corner box of half the ellipse size minus the full ellipse, which leaves
        // the sliver outside the curve. With w and h of 20, a 10 x 10 box is cut by a 20 x 20
        // ellipse. The + 1 is needed because QRect::right() and bottom() name the last pixel
        // inside.
        QRegion corners[4] = {
            QRegion(QRect(rc.left(), rc.top(), ew / 2, eh / 2)) -
                QRegion(QRect(rc.left(), rc.top(), ew, eh), QRegion::Ellipse),
            QRegion(QRect(rc.right() + 1 - ew / 2, rc.top(), ew / 2, eh / 2)) -
                QRegion(QRect(rc.right() + 1 - ew, rc.top(), ew, eh), QRegion::Ellipse),
            QRegion(QRect(rc.left(), rc.bottom() + 1 - eh / 2, ew / 2, eh / 2)) -
                QRegion(QRect(rc.left(), rc.bottom() + 1 - eh, ew, eh), QRegion::Ellipse),
            QRegion(QRect(rc.right() + 1 - ew / 2, rc.bottom() + 1 - eh / 2, ew / 2, eh / 2)) -
                QRegion(QRect(rc.right() + 1 - ew, rc.bottom() + 1 - eh, ew, eh),
                        QRegion::Ellipse)};
        for (auto& c : corners) {
            reg -= c;
        }
    }
    m_region = reg;
    return TRUE;
}

BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) {
    m_region = QRegion(QRect(l, t, r - l, b - t), QRegion::Ellipse);
    return TRUE;
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int op) {
    // Both operands are copied before the result is stored, so this object may also be a or b. A
    // null operand counts as an empty region.
    QRegion ra = a ? *a->m_region : QRegion();
    QRegion rb = b ? *b->m_region : QRegion();
    switch (op) {
    case RGN_AND: m_region = ra & rb; break;
    case RGN_OR: m_region = ra | rb; break;
    case RGN_XOR: m_region = ra ^ rb; break;
    case RGN_DIFF: m_region = ra - rb; break;
    // An unknown operation reports 0 and leaves the region as it was.
    default: return 0;
    }
    // 1 means empty and 2 means anything else, however many rectangles the region has.
    return m_region->isEmpty() ? 1 : 2;
}

QRegion RegionWithoutKeyPixels(const QImage& image, const QRect& area, COLORREF key) {
    QRegion keep(QRect(0, 0, image.width(), image.height()));
    // The top byte is masked off here and in the comparison below, so alpha plays no part in the
    // match.
    const QRgb k = ColorRefToQRgb(key) & 0xFFFFFF;
    // Clipping keeps the pixel reads inside the image; if nothing overlaps, the loops do not run
    // and the whole image is kept.
    QRect a = area.intersected(image.rect());
    QRegion cut;
    for (int y = a.top(); y <= a.bottom(); ++y) {
        int runStart = -1;
        // Runs one column past the right edge, where isKey is false without reading a pixel, so a
        // run that touches the edge is still closed.
        for (int x = a.left(); x <= a.right() + 1; ++x) {
            bool isKey = x <= a.right() && (image.pixel(x, y) & 0xFFFFFF) == k;
            if (isKey && runStart < 0) {
                runStart = x;
            } else if (!isKey && runStart >= 0) {
                // Key pixels are added as one-row runs rather than singly, which keeps the number
                // of region operations down. Key pixels at x 3 to 5 close at x = 6 and give a
                // width of 3.
                cut += QRect(runStart, y, x - runStart, 1);
                runStart = -1;
            }
        }
    }
    return keep - cut;
}
