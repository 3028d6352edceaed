#pragma once
// FFmpeg as Framix binds it at run time: libavutil.so.57 and libavcodec.so.59, loaded by their
// full paths from the plug-in's own folder, once for the whole process.
//
// FFmpeg's headers are included for types and constants only; nothing of FFmpeg is linked at
// build time, so every call goes through the table that LoadFFmpegLibrary fills.

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "decoder/ZRCritSec.h"

static_assert(LIBAVUTIL_VERSION_MAJOR == 57 && LIBAVCODEC_VERSION_MAJOR == 59,
              "Framix binds the FFmpeg 5.1 libraries (libavutil 57, libavcodec 59)");

// The bound functions. Filled as a whole or not at all; never changed once bound, so a decoder
// opened after the binding may read them without the lock.
struct FFmpegFunctions {
    // libavutil
    decltype(&::avutil_version) avutil_version;
    decltype(&::av_opt_set_int) av_opt_set_int;  // bound, not called
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_image_get_buffer_size) av_image_get_buffer_size;
    decltype(&::av_image_fill_arrays) av_image_fill_arrays;
    decltype(&::av_image_copy) av_image_copy;
    // libavcodec
    decltype(&::avcodec_version) avcodec_version;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_parser_init) av_parser_init;      // bound, not called
    decltype(&::av_parser_close) av_parser_close;    // bound, not called
    decltype(&::av_parser_parse2) av_parser_parse2;  // bound, not called
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
};

// The process-wide table; valid only while FFmpegIsBound() (read it under FramixLock() unless
// a decoder opened after the binding holds it).
extern FFmpegFunctions g_ff;

// The one lock that serialises binding, opening and releasing across all decoders.
ZRCritSec& FramixLock();

// Any thread. Binds both libraries if they are not bound yet: libavutil first, then libavcodec,
// by full path from the plug-in's folder; all functions must resolve and the major versions
// must be 57 and 59, otherwise both libraries are unloaded and false is returned (the next
// call tries again). Never changes the current directory.
bool LoadFFmpegLibrary();

// Call with FramixLock() held.
bool FFmpegIsBound();

// The folder of the loaded Framix module file, a '/', then `pszName`; just `pszName` when the
// module's path cannot be found.
std::string MakeModuleFilePath(const char* pszName);
