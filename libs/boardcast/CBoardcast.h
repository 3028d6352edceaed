#pragma once
// The board behind CreateBoardcast: a window (CBoardWnd) holding a tool strip (pointer; pen
// in four colours and three widths; clear) over the canvas (CBoardCanvas.h), and the glue
// between the canvas and the program's sink. Public so that tests reach the canvas and the
// strip. UI thread only.

#include <memory>

#include "libs/boardcast/IBoardcast.h"
#include "platform/window/CWnd.h"

class CBoardCanvas;
class QWidget;

// The board's window: a child window whose widget holds the strip and the canvas.
class CBoardWnd : public CWnd {
public:
    CBoardWnd();
    ~CBoardWnd() override;
    // A hidden child of `parent`; false when it exists already or there is no parent window.
    BOOL CreateBoard(CWnd* parent);
    // Null before CreateBoard and after the window went.
    CBoardCanvas* GetCanvas() const;
    // The strip's buttons by object name: "board_pointer", "board_pen_0".."board_pen_3",
    // "board_width_0".."board_width_2", "board_clear".
    QWidget* GetToolButton(const char* name) const;
};

class CBoardcast final : public IBoardcast {
public:
    // The pen colours and widths of the strip, in its order.
    static const unsigned kPenColours[4];
    static const int kPenWidths[3];
    static constexpr int kStripHeight = 24;

    explicit CBoardcast(IBoardcastEvent* sink);

    bool Attach(CWnd* parent) override;
    void Release() override;
    CWnd* GetWindow() override;
    bool LoadPicture(const char* pathAnsi) override;
    bool SavePicture(const char* pathAnsi) override;
    void ApplyData(const void* data, int length) override;

    // Null before Attach.
    CBoardCanvas* GetCanvas() const;

private:
    ~CBoardcast();
    // Calls into the sink, counting them so that a Release from inside one waits.
    template <typename Call>
    void Report(Call call);

    IBoardcastEvent* m_pSink;
    std::unique_ptr<CBoardWnd> m_pWnd;
    int m_nReporting = 0;
    bool m_bReleased = false;
};
