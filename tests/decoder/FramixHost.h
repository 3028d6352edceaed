#pragma once
// A host of Framix as a real one is: libframix.so loaded with dlopen from a folder of its own,
// driven only through CreateIVideoDecoder and IVideoDecoder.
//
// Each FramixModule copies the plug-in file into a fresh temporary folder, so that every
// module is a separate load with its own process-wide state (its own FFmpeg binding). Modules
// are never unloaded: decoders of a module may still be released at the end of a test.

#include <string>

#include "decoder/include/IVideoDecoder.h"

namespace framix_test {

class FramixModule {
public:
    enum class Libraries {
        None,        // an empty folder: FFmpeg cannot be bound
        SystemLinks  // links to the system's libavutil.so.57 and libavcodec.so.59
    };

    explicit FramixModule(Libraries libraries);
    ~FramixModule();  // removes the folder; the loaded module stays mapped
    FramixModule(const FramixModule&) = delete;
    FramixModule& operator=(const FramixModule&) = delete;

    // Puts the file at `source` into the folder under `name`, replacing what was there:
    // as a copy (a file of its own, loaded as a library of its own) or as a link.
    void PlaceCopy(const std::string& name, const std::string& source) const;
    void PlaceLink(const std::string& name, const std::string& source) const;
    void LinkSystemFFmpeg() const;

    // True while any library loaded from this module's folder is mapped in the process.
    bool HasLoadedLibraryFromFolder(const std::string& name) const;

    // Null when CreateIVideoDecoder refuses.
    IVideoDecoder* Create(uint32_t type) const;
    PFN_CreateIVideoDecoder Factory() const { return m_pfnCreate; }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    void* m_hModule = nullptr;
    PFN_CreateIVideoDecoder m_pfnCreate = nullptr;
};

// One module with the system links, shared by the tests of this process.
FramixModule& SharedModule();

// The system's FFmpeg library of that name (libavutil.so.57, libavcodec.so.59).
std::string SystemFFmpegLibrary(const char* name);

// Owns a decoder and releases it.
struct DecoderHolder {
    IVideoDecoder* p = nullptr;
    explicit DecoderHolder(IVideoDecoder* decoder) : p(decoder) {}
    ~DecoderHolder() {
        if (p) {
            p->Release();
        }
    }
    DecoderHolder(DecoderHolder&& other) noexcept : p(other.p) { other.p = nullptr; }
    DecoderHolder(const DecoderHolder&) = delete;
    DecoderHolder& operator=(const DecoderHolder&) = delete;
    IVideoDecoder* operator->() const { return p; }
};

}  // namespace framix_test
