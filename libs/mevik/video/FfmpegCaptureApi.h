#pragma once
// The functions of libavformat, libavdevice and libavfilter that capture uses, bound at run
// time. Those three libraries bring some hundred further libraries with them (network,
// device, subtitle and filter back ends), whose loading cost the program's start about half
// of its time before the first window; nothing shows a picture of a capture before a camera
// is opened. So the program links none of them: the first capture that opens loads them
// (with their sonames of the FFmpeg the program was built against) and binds this table.
//
// Threads: any thread; the first call loads, later calls answer the same table.

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
}

struct tag_FFMPEG_CAPTURE_API {
    decltype(&::av_find_input_format) av_find_input_format;
    decltype(&::avformat_alloc_context) avformat_alloc_context;
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info;
    decltype(&::av_find_best_stream) av_find_best_stream;
    decltype(&::av_read_frame) av_read_frame;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::avdevice_register_all) avdevice_register_all;
    decltype(&::avfilter_get_by_name) avfilter_get_by_name;
    decltype(&::avfilter_graph_alloc) avfilter_graph_alloc;
    decltype(&::avfilter_graph_alloc_filter) avfilter_graph_alloc_filter;
    decltype(&::avfilter_graph_create_filter) avfilter_graph_create_filter;
    decltype(&::avfilter_graph_config) avfilter_graph_config;
    decltype(&::avfilter_graph_free) avfilter_graph_free;
    decltype(&::avfilter_init_str) avfilter_init_str;
    decltype(&::avfilter_link) avfilter_link;
    decltype(&::avfilter_free) avfilter_free;
    decltype(&::av_buffersrc_add_frame_flags) av_buffersrc_add_frame_flags;
    decltype(&::av_buffersink_get_frame) av_buffersink_get_frame;
};

// The bound table, its input devices registered; null when a library or a function is
// missing (said once on stderr). The libraries stay loaded for the process's life.
const tag_FFMPEG_CAPTURE_API* GetFfmpegCaptureApi();

// The bound table, for code that runs only once GetFfmpegCaptureApi answered it (an open
// input, a built filter graph).
inline const tag_FFMPEG_CAPTURE_API& FfmpegCapture() { return *GetFfmpegCaptureApi(); }
