#pragma once
// Turns a captured picture into the picture the channel sends: deinterlaced when asked,
// scaled to the configured size as YUV 4:2:0, turned upside down when flipped, with the
// on-screen text drawn into it (libavfilter: yadif, scale, format, vflip + hflip, drawtext).
// The graph is rebuilt when the input or a setting changes. Capture thread only.

#include <string>

#include "platform/Win32Types.h"

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

struct tag_CAPTURE_FILTER_SETTINGS {
    int nWidth = 0;  // 0: the input's size
    int nHeight = 0;
    bool bDeinterlace = false;
    bool bFlip = false;
    // On-screen text; drawn when strText is not empty.
    std::string strText;         // UTF-8
    std::string strFontFace;  // UTF-8 face name ("黑体")
    bool bBold = false;
    bool bItalic = false;
    int nFontSize = 20;          // pixels
    COLORREF crColor = 0;
    int nX = 5;
    int nY = 5;

    bool operator==(const tag_CAPTURE_FILTER_SETTINGS&) const = default;
};

class CCaptureFilter {
public:
    CCaptureFilter();
    ~CCaptureFilter();
    CCaptureFilter(const CCaptureFilter&) = delete;
    CCaptureFilter& operator=(const CCaptureFilter&) = delete;

    // Filters one picture into `out` (unreferenced first). False when the graph cannot be
    // built or refuses the picture. A text the font cannot be found for is left out rather
    // than losing the picture.
    bool Process(const tag_CAPTURE_FILTER_SETTINGS& settings, const AVFrame* in, AVFrame* out);

private:
    bool Build(const tag_CAPTURE_FILTER_SETTINGS& settings, const AVFrame* in, bool withText);
    void Reset();

    AVFilterGraph* m_pGraph = nullptr;  // owned
    AVFilterContext* m_pSrc = nullptr;  // owned by the graph
    AVFilterContext* m_pSink = nullptr;  // owned by the graph
    AVFrame* m_pInput = nullptr;        // owned; reference handed to the graph
    tag_CAPTURE_FILTER_SETTINGS m_built;
    int m_nInWidth = 0;
    int m_nInHeight = 0;
    int m_nInFormat = -1;
    bool m_bTextFailed = false;  // the text of m_built could not be drawn
};
