#pragma once
// The drawing surface of a board: the picture it shows, the local pen, and the blocks it
// sends and applies. Local strokes and received ones are drawn by the same code from the
// same fractions, so every board of a room shows the same lines. Points map to the picture
// as x * (width - 1) / 65535, so both edges are reachable at any size. UI thread only.

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "libs/boardcast/BoardData.h"

class CBoardCanvas : public QWidget {
    Q_OBJECT
public:
    enum Tool { kPointer, kPen };
    // What the canvas reports; an empty function is not called.
    struct Sinks {
        std::function<void(const std::vector<uint8_t>&)> data;
        std::function<void()> press;
        std::function<void()> doubleClick;
    };
    // At most this often a stroke being drawn goes out (and at pen-up).
    static constexpr int kFlushMs = 40;
    // A block never carries more points than this; more go out at once in further blocks.
    static constexpr size_t kMaxBlockPoints = 4096;

    explicit CBoardCanvas(QWidget* parent = nullptr);
    ~CBoardCanvas() override;

    void SetSinks(Sinks sinks);
    void SetTool(Tool tool);
    Tool GetTool() const { return m_tool; }
    void SetPen(QRgb colour, int width);
    QRgb GetPenColour() const { return m_penColour; }
    int GetPenWidth() const { return m_penWidth; }

    // Empties the board here and sends the clear to the others.
    void ClearBoard();
    // Draws a received block.
    void Apply(const uint8_t* data, size_t size);
    bool LoadPicture(const QString& path);
    bool SavePicture(const QString& path) const;
    // What the board shows, at the picture's own size.
    const QImage& Picture() const { return m_picture; }

    // The fraction of a point of this widget, clamped to it.
    BoardPoint ToFraction(QPoint p) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void PenDown(QPoint p);
    void PenMove(QPoint p);
    // `last` is the release point, or null when the stroke ends without one (tool change).
    void PenUp(const QPoint* last);
    // Sends the points drawn since the last block of the stroke.
    void Flush();
    void Send(const std::vector<uint8_t>& block);
    // Draws a run of fractions into the picture with round caps and joins.
    template <typename PointAt>
    void DrawRun(QRgb colour, int width, size_t count, PointAt pointAt);
    void FillWhite();

    QImage m_picture;
    // True once a picture file was loaded: the picture then keeps its own size.
    bool m_bLoaded = false;
    Tool m_tool = kPointer;
    QRgb m_penColour = 0xFF000000;
    int m_penWidth = 2;
    Sinks m_sinks;

    // The stroke being drawn: its id, the points not yet sent (the first one repeats the
    // last point sent, so that each block draws on its own) and the time of the last block.
    bool m_bDrawing = false;
    uint32_t m_strokeId = 0;
    std::vector<BoardPoint> m_pending;
    bool m_bPendingNew = false;
    QElapsedTimer m_sinceFlush;
    QTimer m_flushTimer;
};
