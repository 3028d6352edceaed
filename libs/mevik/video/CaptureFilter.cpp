/*
 * Runs captured frames through an FFmpeg filter graph that can deinterlace, scales, converts to
 * yuv420p, and optionally flips and draws text. Process is the entry point: it rebuilds the graph
 * through Build when the settings or the input format change, then pushes one frame in and tries
 * to pull one out. The graph owns its filters, so the source and sink pointers are valid only as
 * long as it is. If a graph with text cannot be built, a second one without text is tried, so the
 * picture is not lost with it.
 */
#include "libs/mevik/video/CaptureFilter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "libs/mevik/video/FfmpegCaptureApi.h"
#include "libs/mevik/video/OsdFont.h"

#include <cstdio>
#include <string>

CCaptureFilter::CCaptureFilter() : m_pInput(av_frame_alloc()) {}

CCaptureFilter::~CCaptureFilter() {
    Reset();
    av_frame_free(&m_pInput);
}

void CCaptureFilter::Reset() {
    if (m_pGraph != nullptr) FfmpegCapture().avfilter_graph_free(&m_pGraph);
    // Both contexts were freed with the graph, so the pointers must not survive it.
    m_pSrc = m_pSink = nullptr;
}

namespace {

AVFilterContext* AddFilter(AVFilterGraph* graph, const char* name, const char* args) {
    const AVFilter* f = FfmpegCapture().avfilter_get_by_name(name);
    if (f == nullptr) return nullptr;
    AVFilterContext* ctx = nullptr;
    if (FfmpegCapture().avfilter_graph_create_filter(&ctx, f, name, args, nullptr, graph) < 0) return nullptr;
    return ctx;
}

// drawtext gets its options one by one, so that no character of the text or font name is
// ever read as filter-graph syntax.
AVFilterContext* AddText(AVFilterGraph* graph, const tag_CAPTURE_FILTER_SETTINGS& s) {
    const AVFilter* f = FfmpegCapture().avfilter_get_by_name("drawtext");
    if (f == nullptr) return nullptr;
    AVFilterContext* ctx = FfmpegCapture().avfilter_graph_alloc_filter(graph, f, "osd");
    if (ctx == nullptr) return nullptr;
    char color[16];
    // COLORREF keeps red in the lowest byte, while the option wants red first: 0x000080FF becomes
    // "0xFF8000".
    std::snprintf(color, sizeof(color), "0x%02X%02X%02X", GetRValue(s.crColor),
                  GetGValue(s.crColor), GetBValue(s.crColor));
    // Options must be set between allocating and initialising the filter. The search flag reaches
    // drawtext's private options, and expansion "none" draws percent sequences literally.
    bool ok = av_opt_set(ctx, "text", s.strText.c_str(), AV_OPT_SEARCH_CHILDREN) >= 0 &&
              av_opt_set(ctx, "expansion", "none", AV_OPT_SEARCH_CHILDREN) >= 0 &&
              av_opt_set(ctx, "fontcolor", color, AV_OPT_SEARCH_CHILDREN) >= 0 &&
              av_opt_set(ctx, "fontsize", std::to_string(s.nFontSize).c_str(),
                         AV_OPT_SEARCH_CHILDREN) >= 0 &&
              av_opt_set(ctx, "x", std::to_string(s.nX).c_str(), AV_OPT_SEARCH_CHILDREN) >= 0 &&
              av_opt_set(ctx, "y", std::to_string(s.nY).c_str(), AV_OPT_SEARCH_CHILDREN) >= 0;
    const std::string file = FindOsdFontFile(s.strFontFace, s.bBold, s.bItalic, s.strText);
    // Without a font file the option stays unset and drawtext falls back on its own font choice.
    if (ok && !file.empty())
        ok = av_opt_set(ctx, "fontfile", file.c_str(), AV_OPT_SEARCH_CHILDREN) >= 0;
    if (!ok || FfmpegCapture().avfilter_init_str(ctx, nullptr) < 0) {
        FfmpegCapture().avfilter_free(ctx);
        return nullptr;
    }
    return ctx;
}

}  // namespace

// On false a partly built graph may remain; the next Build or the Reset in Process frees it.
bool CCaptureFilter::Build(const tag_CAPTURE_FILTER_SETTINGS& s, const AVFrame* in,
                           bool withText) {
    Reset();
    if (GetFfmpegCaptureApi() == nullptr) return false;
    m_pGraph = FfmpegCapture().avfilter_graph_alloc();
    if (m_pGraph == nullptr) return false;
    m_pGraph->nb_threads = 1;
    char args[160];
    // FFmpeg uses a numerator of 0 for an unknown pixel shape; 0/1 becomes 1/1, square pixels.
    int sarNum = in->sample_aspect_ratio.num > 0 ? in->sample_aspect_ratio.num : 1;
    int sarDen = in->sample_aspect_ratio.den > 0 ? in->sample_aspect_ratio.den : 1;
    // The time base of 1/1000 means that frame timestamps are read as milliseconds.
    std::snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=1/1000:"
                  "pixel_aspect=%d/%d", in->width, in->height, in->format, sarNum, sarDen);
    m_pSrc = AddFilter(m_pGraph, "buffer", args);
    m_pSink = AddFilter(m_pGraph, "buffersink", nullptr);
    if (m_pSrc == nullptr || m_pSink == nullptr) return false;

    AVFilterContext* last = m_pSrc;
    // Appends a filter to the end of the chain. A null filter counts as failure, so the result of
    // AddFilter or AddText can be passed in unchecked.
    auto chain = [&](AVFilterContext* next) {
        if (next == nullptr || FfmpegCapture().avfilter_link(last, 0, next, 0) < 0) return false;
        last = next;
        return true;
    };
    // mode=0 gives one output frame per input frame, and deint=1 touches only frames marked as
    // interlaced.
    if (s.bDeinterlace && !chain(AddFilter(m_pGraph, "yadif", "mode=0:deint=1"))) return false;
    int w = s.nWidth > 0 ? s.nWidth : in->width;
    int h = s.nHeight > 0 ? s.nHeight : in->height;
    // Clearing the lowest bit makes the size even, 641 becoming 640, because yuv420p stores colour
    // at half the width and height.
    w &= ~1;
    h &= ~1;
    std::snprintf(args, sizeof(args), "w=%d:h=%d:flags=bilinear", w, h);
    if (!chain(AddFilter(m_pGraph, "scale", args))) return false;
    if (!chain(AddFilter(m_pGraph, "format", "pix_fmts=yuv420p"))) return false;
    // Both mirrorings together turn the picture by 180 degrees. The text is added after them and
    // so stays upright.
    if (s.bFlip) {
        if (!chain(AddFilter(m_pGraph, "vflip", nullptr))) return false;
        if (!chain(AddFilter(m_pGraph, "hflip", nullptr))) return false;
    }
    if (withText && !s.strText.empty()) {
        if (!chain(AddText(m_pGraph, s))) return false;
    }
    if (FfmpegCapture().avfilter_link(last, 0, m_pSink, 0) < 0) return false;
    if (FfmpegCapture().avfilter_graph_config(m_pGraph, nullptr) < 0) return false;
    return true;
}

// False does not always mean an error: a filter that needs a later frame, such as yadif, may have
// no output yet. out is emptied before the work starts, so it never keeps an earlier picture.
bool CCaptureFilter::Process(const tag_CAPTURE_FILTER_SETTINGS& s, const AVFrame* in,
                             AVFrame* out) {
    if (in == nullptr || out == nullptr || m_pInput == nullptr || in->width <= 0) return false;
    av_frame_unref(out);
    const bool changed = m_pGraph == nullptr || !(s == m_built) || in->width != m_nInWidth ||
                         in->height != m_nInHeight || in->format != m_nInFormat;
    if (changed) {
        // Recorded before building, so a graph that had to leave out the text is kept and not
        // rebuilt for each frame; the text is tried again once the settings or the format change.
        m_built = s;
        m_nInWidth = in->width;
        m_nInHeight = in->height;
        m_nInFormat = in->format;
        m_bTextFailed = false;
        if (!Build(s, in, true)) {
            // The text is what most often fails (a font that cannot be loaded): keep the
            // picture without it.
            m_bTextFailed = !s.strText.empty();
            if (!m_bTextFailed || !Build(s, in, false)) {
                // Leaves m_pGraph null, which makes the next frame attempt the build again.
                Reset();
                return false;
            }
            std::fprintf(stderr, "Mevik: the on-screen text cannot be drawn; left out\n");
        }
    }
    // The graph is fed through a second reference, so the caller's const frame is not modified.
    if (av_frame_ref(m_pInput, in) < 0) return false;
    // KEEP_REF makes the graph take its own reference, so m_pInput must be released here on
    // success as well as on failure.
    if (FfmpegCapture().av_buffersrc_add_frame_flags(m_pSrc, m_pInput, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        av_frame_unref(m_pInput);
        return false;
    }
    av_frame_unref(m_pInput);
    int rc = FfmpegCapture().av_buffersink_get_frame(m_pSink, out);
    return rc >= 0;
}
