/*
 * Binds libavutil and libavcodec at run time and publishes their functions in one process-wide
 * table. LoadFFmpegLibrary does the work under the lock: it opens both libraries, resolves the
 * names into a local table, checks the versions, and only then sets g_ff and the two handles. A
 * failed attempt therefore leaves the shared state as it was. After a success the libraries stay
 * loaded, and later calls return at once.
 */
#include "decoder/FFmpegLibrary.h"

#include <dlfcn.h>

#include "decoder/include/IVideoDecoder.h"

FFmpegFunctions g_ff{};

namespace {

// Guarded by FramixLock().
void* g_hAvutil = nullptr;
void* g_hAvcodec = nullptr;

// Fn is deduced from the slot, so the cast takes the type declared in the table. The compiler
// cannot check that the name string belongs to that slot; keep the two in step.
template <typename Fn>
bool Resolve(void* library, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(dlsym(library, name));
    return slot != nullptr;
}

bool ResolveAll(void* avutil, void* avcodec, FFmpegFunctions& f) {
    bool ok = true;
    ok &= Resolve(avutil, "avutil_version", f.avutil_version);
    ok &= Resolve(avutil, "av_opt_set_int", f.av_opt_set_int);
    ok &= Resolve(avutil, "av_frame_alloc", f.av_frame_alloc);
    ok &= Resolve(avutil, "av_frame_free", f.av_frame_free);
    ok &= Resolve(avutil, "av_image_get_buffer_size", f.av_image_get_buffer_size);
    ok &= Resolve(avutil, "av_image_fill_arrays", f.av_image_fill_arrays);
    ok &= Resolve(avutil, "av_image_copy", f.av_image_copy);
    ok &= Resolve(avcodec, "avcodec_version", f.avcodec_version);
    ok &= Resolve(avcodec, "av_packet_alloc", f.av_packet_alloc);
    ok &= Resolve(avcodec, "av_packet_free", f.av_packet_free);
    ok &= Resolve(avcodec, "av_parser_init", f.av_parser_init);
    ok &= Resolve(avcodec, "av_parser_close", f.av_parser_close);
    ok &= Resolve(avcodec, "av_parser_parse2", f.av_parser_parse2);
    ok &= Resolve(avcodec, "avcodec_find_decoder", f.avcodec_find_decoder);
    ok &= Resolve(avcodec, "avcodec_alloc_context3", f.avcodec_alloc_context3);
    ok &= Resolve(avcodec, "avcodec_open2", f.avcodec_open2);
    ok &= Resolve(avcodec, "avcodec_free_context", f.avcodec_free_context);
    ok &= Resolve(avcodec, "avcodec_send_packet", f.avcodec_send_packet);
    ok &= Resolve(avcodec, "avcodec_receive_frame", f.avcodec_receive_frame);
    return ok;
}

// The library's own version word carries its major version in bits 16 and up.
bool MajorIs(unsigned version, unsigned major) {
    // For version 57.28.100 the word is 0x391C64, and shifting it right by 16 leaves 0x39, which
    // is 57.
    return (version >> 16) == major;
}

}  // namespace

ZRCritSec& FramixLock() {
    // Built on first use, which C++ makes thread-safe, so even a static initialiser elsewhere can
    // take the lock.
    static ZRCritSec section;
    return section;
}

bool FFmpegIsBound() {
    return g_hAvutil != nullptr && g_hAvcodec != nullptr;
}

std::string MakeModuleFilePath(const char* pszName) {
    Dl_info info{};
    // Any address inside the module names its file; the exported factory is one.
    if (dladdr(reinterpret_cast<void*>(&CreateIVideoDecoder), &info) == 0 ||
        info.dli_fname == nullptr) {
        return pszName;
    }
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return pszName;
    }
    // Keeps the slash: "/opt/app/libx.so" becomes "/opt/app/", ready for the name.
    path.resize(slash + 1);
    return path + pszName;
}

bool LoadFFmpegLibrary() {
    ZRAutoLock lock(FramixLock());
    if (FFmpegIsBound()) {
        return true;
    }
    // Full paths, so that only the libraries placed beside the plug-in are ever used.
    void* avutil = dlopen(MakeModuleFilePath("libavutil.so.57").c_str(), RTLD_NOW | RTLD_LOCAL);
    // libavcodec itself depends on libavutil, so that one has to be loaded first.
    void* avcodec =
        avutil ? dlopen(MakeModuleFilePath("libavcodec.so.59").c_str(), RTLD_NOW | RTLD_LOCAL)
               : nullptr;
    FFmpegFunctions bound{};
    // The order matters: the version functions are called through bound only after ResolveAll has
    // filled every slot.
    const bool ok = avutil && avcodec && ResolveAll(avutil, avcodec, bound) &&
                    MajorIs(bound.avutil_version(), LIBAVUTIL_VERSION_MAJOR) &&
                    MajorIs(bound.avcodec_version(), LIBAVCODEC_VERSION_MAJOR);
    if (!ok) {
        if (avcodec) {
            dlclose(avcodec);
        }
        if (avutil) {
            dlclose(avutil);
        }
        return false;
    }
    g_ff = bound;
    g_hAvutil = avutil;
    g_hAvcodec = avcodec;
    return true;
}
