#pragma once
// The content of a whiteboard cell: a child dialog over the cell (below its border) that
// hosts a board of the whiteboard library, sends what the local user draws to the meeting and
// feeds the meeting's whiteboard data into the board. Clicks on it act on the owning cell as
// on any other cell. UI thread only.

#include "libs/boardcast/IBoardcast.h"
#include "platform/window/CDialog.h"

class VideoLayoutWindow;

constexpr UINT IDD_WHITEBOARD = 17085;

class WBWindowSource : public CDialog, public IBoardcastEvent {
public:
    // Local blocks longer than this are not sent (the meeting's limit).
    static constexpr int kMaxLocalData = 1023999;
    // How the board is made; tests put in one that fails. Returns the previous one.
    using BoardFactory = bool (*)(IBoardcast** board, IBoardcastEvent* sink);
    static BoardFactory SetBoardFactory(BoardFactory factory);

    // The owning cell, which is also the parent of the window (Create(IDD_WHITEBOARD, cell)).
    explicit WBWindowSource(VideoLayoutWindow* owner);
    ~WBWindowSource() override;

    // The cell the content now belongs to (set at creation and when the content moves).
    void SetOwner(VideoLayoutWindow* owner);
    VideoLayoutWindow* GetOwner() const { return m_pOwner; }
    // Whiteboard data from the meeting; dropped when there is no board.
    void OnRemoteData(const void* data, int length);
    // Null when the library made no board, or after DestroyWindow.
    IBoardcast* GetBoard() const { return m_pBoard; }

    // CDialog.
    BOOL OnInitDialog() override;
    // Releases the board, then destroys the window.
    BOOL DestroyWindow() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

    // IBoardcastEvent.
    void OnLocalData(const void* data, int length) override;
    void OnBoardEvent1() override {}
    void OnBoardEvent2() override {}
    void OnLButtonDown() override;
    void OnLButtonDblClk() override;
    void OnBoardEvent5() override {}

private:
    // Released through the library (Release), never deleted here.
    IBoardcast* m_pBoard = nullptr;
    // Borrowed: the owning cell outlives its content (it destroys it on close).
    VideoLayoutWindow* m_pOwner;
};
