/*
 * Loads three FFmpeg libraries with dlopen and fills one static table with the functions capture
 * calls. The table is given out only when every library and symbol was found. A failed load is
 * remembered like a successful one and is not tried again.
 */
#include "libs/mevik/video/FfmpegCaptureApi.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

// The soname of the major version the headers are of ("libavformat.so.59").
std::string Soname(const char* name, int major) {
    return "lib" + std::string(name) + ".so." + std::to_string(major);
}

// F is deduced from the table's field, so the untyped address from dlsym takes the signature in
// FFmpeg's header. That fits the library because its soname carries the same major version.
template <typename F>
bool Bind(void* lib, const char* symbol, F* out) {
    *out = reinterpret_cast<F>(dlsym(lib, symbol));
    if (*out == nullptr) {
        std::fprintf(stderr, "Mevik: capture: %s not found in FFmpeg\n", symbol);
        return false;
    }
    return true;
}

bool Load(tag_FFMPEG_CAPTURE_API* api) {
    void* libs[3] = {};
    const std::string names[3] = {Soname("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                  Soname("avdevice", LIBAVDEVICE_VERSION_MAJOR),
                                  Soname("avfilter", LIBAVFILTER_VERSION_MAJOR)};
    for (int i = 0; i < 3; ++i) {
        // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL
        // keeps the library's symbols out of the lookup of libraries loaded later.
        libs[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (libs[i] == nullptr) {
            std::fprintf(stderr, "Mevik: capture: cannot load %s (%s)\n", names[i].c_str(),
                         dlerror());
            return false;
        }
    }
    void* const fmt = libs[0];
    void* const dev = libs[1];
    void* const flt = libs[2];
    bool ok = true;
    // With &= a failed lookup does not end the sequence, so one run reports each missing symbol.
    ok &= Bind(fmt, "av_find_input_format", &api->av_find_input_format);
    ok &= Bind(fmt, "avformat_alloc_context", &api->avformat_alloc_context);
    ok &= Bind(fmt, "avformat_open_input", &api->avformat_open_input);
    ok &= Bind(fmt, "avformat_find_stream_info", &api->avformat_find_stream_info);
    ok &= Bind(fmt, "av_find_best_stream", &api->av_find_best_stream);
    ok &= Bind(fmt, "av_read_frame", &api->av_read_frame);
    ok &= Bind(fmt, "avformat_close_input", &api->avformat_close_input);
    ok &= Bind(dev, "avdevice_register_all", &api->avdevice_register_all);
    ok &= Bind(flt, "avfilter_get_by_name", &api->avfilter_get_by_name);
    ok &= Bind(flt, "avfilter_graph_alloc", &api->avfilter_graph_alloc);
    ok &= Bind(flt, "avfilter_graph_alloc_filter", &api->avfilter_graph_alloc_filter);
    ok &= Bind(flt, "avfilter_graph_create_filter", &api->avfilter_graph_create_filter);
    ok &= Bind(flt, "avfilter_graph_config", &api->avfilter_graph_config);
    ok &= Bind(flt, "avfilter_graph_free", &api->avfilter_graph_free);
    ok &= Bind(flt, "avfilter_init_str", &api->avfilter_init_str);
    ok &= Bind(flt, "avfilter_link", &api->avfilter_link);
    ok &= Bind(flt, "avfilter_free", &api->avfilter_free);
    ok &= Bind(flt, "av_buffersrc_add_frame_flags", &api->av_buffersrc_add_frame_flags);
    ok &= Bind(flt, "av_buffersink_get_frame", &api->av_buffersink_get_frame);
    if (ok) {
        // Called through the pointer just bound, hence only when all lookups succeeded.
        api->avdevice_register_all();
    }
    return ok;
}

}  // namespace

const tag_FFMPEG_CAPTURE_API* GetFfmpegCaptureApi() {
    static tag_FFMPEG_CAPTURE_API api;
    static bool loaded = false;
    static std::once_flag once;
    // Threads that arrive during the load wait here until it ends, so none sees a half-filled
    // table.
    std::call_once(once, [] { loaded = Load(&api); });
    return loaded ? &api : nullptr;
}
