/*
 * Mouse events become strokes here: the press, move and release handlers run PenDown, PenMove and
 * PenUp, which draw into m_picture at once and collect the same points in m_pending. Flush encodes
 * the collected points and hands them to the data sink, when enough time has passed, when a block
 * is full, from m_flushTimer or at pen-up. Received blocks go the other way, through Apply and its
 * visitor, and end in the same DrawRun without being sent on. paintEvent only shows m_picture, so
 * a change to the picture needs an update() to become visible.
 */
#include "libs/boardcast/CBoardCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>

namespace {

// A fixed batch of points handed to one drawPolyline, so that drawing allocates nothing.
constexpr size_t kDrawBatch = 256;

// Rounds to the nearest pixel by adding half the divisor: with an extent of 101, 32768 gives 50
// and 65535 gives 100. The product is formed in 64 bits because it can outgrow an int on a very
// wide picture.
int FractionToPixel(uint16_t f, int extent) {
    if (extent <= 1) return 0;
    return static_cast<int>((static_cast<int64_t>(f) * (extent - 1) + 32767) / 65535);
}

// The clamp keeps the result within 16 bits even when a drag leaves the widget. Pixel 50 of 101
// gives (3276750 + 50) / 100 = 32768, which FractionToPixel turns back into 50.
uint16_t PixelToFraction(int p, int extent) {
    if (extent <= 1) return 0;
    const int64_t c = std::clamp(p, 0, extent - 1);
    return static_cast<uint16_t>((c * 65535 + (extent - 1) / 2) / (extent - 1));
}

}  // namespace

CBoardCanvas::CBoardCanvas(QWidget* parent) : QWidget(parent) {
    // Qt then skips erasing the background, which holds only while paintEvent covers the whole
    // widget, as both of its branches do.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] { Flush(); });
    // Stroke ids of different boards rarely meet; nothing depends on them being unique.
    m_strokeId = QRandomGenerator::global()->generate() & 0xFFFF0000u;
    FillWhite();
}

CBoardCanvas::~CBoardCanvas() = default;

void CBoardCanvas::SetSinks(Sinks sinks) { m_sinks = std::move(sinks); }

void CBoardCanvas::SetTool(Tool tool) {
    if (m_bDrawing) PenUp(nullptr);
    m_tool = tool;
    setCursor(tool == kPen ? Qt::CrossCursor : Qt::ArrowCursor);
}

void CBoardCanvas::SetPen(QRgb colour, int width) {
    m_penColour = colour | 0xFF000000u;
    m_penWidth = std::clamp(width, kBoardMinWidth, kBoardMaxWidth);
}

BoardPoint CBoardCanvas::ToFraction(QPoint p) const {
    return BoardPoint{PixelToFraction(p.x(), width()), PixelToFraction(p.y(), height())};
}

void CBoardCanvas::FillWhite() {
    // A loaded picture keeps its pixel size when a received clear empties it. Otherwise the
    // widget's size counts, raised to at least 1x1 because an image without pixels is null and
    // cannot be painted on.
    const QSize size = m_bLoaded && !m_picture.isNull() ? m_picture.size() : this->size().expandedTo(QSize(1, 1));
    m_picture = QImage(size, QImage::Format_RGB32);
    m_picture.fill(Qt::white);
}

template <typename PointAt>
void CBoardCanvas::DrawRun(QRgb colour, int width, size_t count, PointAt pointAt) {
    if (count == 0 || m_picture.isNull()) return;
    QPainter painter(&m_picture);
    painter.setPen(QPen(QColor::fromRgb(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const int w = m_picture.width();
    const int h = m_picture.height();
    auto pixel = [&](size_t i) {
        const BoardPoint f = pointAt(i);
        return QPoint(FractionToPixel(f.x, w), FractionToPixel(f.y, h));
    };
    // A polyline needs two points to show anything, so a lone point is drawn as a dot, rounded by
    // the pen's cap.
    if (count == 1) {
        painter.drawPoint(pixel(0));
    } else {
        // Batches overlap by one point so that the run stays joined.
        QPoint batch[kDrawBatch];
        size_t i = 0;
        // With 300 points the first batch takes 0 to 255 and moves i to 255, the second takes 255
        // to 299 and moves it to 299, where the loop ends. Testing i < count instead would never
        // end, as a batch of one point advances by 0.
        while (i + 1 < count) {
            size_t n = 0;
            for (size_t j = i; j < count && n < kDrawBatch; ++j) batch[n++] = pixel(j);
            painter.drawPolyline(batch, static_cast<int>(n));
            i += n - 1;
        }
    }
    painter.end();
    update();
}

void CBoardCanvas::Apply(const uint8_t* data, size_t size) {
    struct Visitor final : IBoardOpVisitor {
        CBoardCanvas* canvas;
        void OnStroke(const BoardStrokeView& s) override {
            canvas->DrawRun(qRgb(s.r, s.g, s.b), s.width, s.count, [&s](size_t i) { return s.PointAt(i); });
        }
        void OnClear() override {
            canvas->FillWhite();
            canvas->update();
        }
    } visitor;
    visitor.canvas = this;
    ReadBoardBlock(data, size, visitor);
}

void CBoardCanvas::ClearBoard() {
    if (m_bDrawing) PenUp(nullptr);
    // Reset before FillWhite, so that the new picture takes the widget's size again.
    m_bLoaded = false;
    FillWhite();
    update();
    Send(EncodeBoardClear());
}

bool CBoardCanvas::LoadPicture(const QString& path) {
    QImage image;
    if (path.isEmpty() || !image.load(path) || image.isNull()) return false;
    // The running stroke is ended only after the file has decoded, so a failed load disturbs
    // neither stroke nor picture.
    if (m_bDrawing) PenUp(nullptr);
    m_picture = image.convertToFormat(QImage::Format_RGB32);
    m_bLoaded = true;
    update();
    return true;
}

bool CBoardCanvas::SavePicture(const QString& path) const {
    return !path.isEmpty() && !m_picture.isNull() && m_picture.save(path, "JPG", 90);
}

// ---- the local pen ---------------------------------------------------------------------

void CBoardCanvas::Send(const std::vector<uint8_t>& block) {
    m_sinceFlush.start();
    if (m_sinks.data) m_sinks.data(block);
}

void CBoardCanvas::Flush() {
    m_flushTimer.stop();
    // The point carried over from the last block does not count as new; without this test it would
    // be sent again as a dot.
    if (!m_bPendingNew || m_pending.empty()) return;
    const std::vector<uint8_t> block = EncodeBoardStroke(m_strokeId, qRed(m_penColour), qGreen(m_penColour),
                                                         qBlue(m_penColour), m_penWidth, m_pending.data(),
                                                         m_pending.size());
    const BoardPoint last = m_pending.back();
    // The state is settled before Send, because the sink may call back into the canvas and end the
    // stroke, and that must find nothing left to send.
    m_pending.assign(1, last);
    m_bPendingNew = false;
    Send(block);
}

void CBoardCanvas::PenDown(QPoint p) {
    m_bDrawing = true;
    ++m_strokeId;
    m_pending.assign(1, ToFraction(p));
    m_bPendingNew = true;
    DrawRun(m_penColour, m_penWidth, 1, [this](size_t) { return m_pending[0]; });
    // The same point adds nothing to m_pending, but the call runs the sending check, so a click
    // without movement also goes out, at once or by the timer.
    PenMove(p);
}

void CBoardCanvas::PenMove(QPoint p) {
    if (!m_bDrawing) return;
    const BoardPoint f = ToFraction(p);
    if (!m_pending.empty() && !(m_pending.back() == f)) {
        const BoardPoint segment[2] = {m_pending.back(), f};
        DrawRun(m_penColour, m_penWidth, 2, [&segment](size_t i) { return segment[i]; });
        m_pending.push_back(f);
        m_bPendingNew = true;
    }
    const bool due = !m_sinceFlush.isValid() || m_sinceFlush.elapsed() >= kFlushMs;
    if (due || m_pending.size() >= kMaxBlockPoints) {
        Flush();
    } else if (m_bPendingNew && !m_flushTimer.isActive()) {
        // If the last block went out 15 ms ago, the timer runs for 25 ms, so points still go out
        // when the mouse stops moving. The lower bound of 1 covers a clock that passes the limit
        // between the two readings.
        m_flushTimer.start(static_cast<int>(std::max<qint64>(1, kFlushMs - m_sinceFlush.elapsed())));
    }
}

void CBoardCanvas::PenUp(const QPoint* last) {
    if (!m_bDrawing) return;
    if (last) PenMove(*last);
    // Cleared only after the last PenMove, which does nothing once m_bDrawing is false.
    m_bDrawing = false;
    Flush();
    m_pending.clear();
}

void CBoardCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    e->accept();
    if (m_tool == kPen) {
        PenDown(e->position().toPoint());
    } else if (m_sinks.press) {
        m_sinks.press();
    }
}

void CBoardCanvas::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    if (m_bDrawing && (e->buttons() & Qt::LeftButton)) PenMove(e->position().toPoint());
}

void CBoardCanvas::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() == Qt::LeftButton && m_bDrawing) {
        const QPoint last = e->position().toPoint();
        PenUp(&last);
    }
}

// Qt delivers this event in place of the second press of a quick pair, so the pen has to start a
// stroke here too.
void CBoardCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(e);
    e->accept();
    if (m_tool == kPen) {
        PenDown(e->position().toPoint());
    } else if (m_sinks.doubleClick) {
        m_sinks.doubleClick();
    }
}

void CBoardCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_picture.size() == size()) {
        painter.drawImage(0, 0, m_picture);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_picture);
    }
}

void CBoardCanvas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // An empty size is skipped because scaling the drawing down to a pixel or so would destroy it.
    if (m_bLoaded || size().isEmpty() || m_picture.size() == size()) return;
    // The drawing so far follows the board's new size; later strokes land at their fractions.
    const QImage old = m_picture;
    FillWhite();
    QPainter painter(&m_picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(m_picture.rect(), old);
}
