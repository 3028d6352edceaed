/*
 * Builds the folder a plug-in copy lives in, loads that copy and hands out decoders from it.
 * Construction fills the folder first, then calls dlopen and looks up the factory. A failed load
 * or lookup is recorded as a non-fatal test failure and leaves the factory pointer null, which
 * Create turns into a null decoder, so tests have to check what they get.
 */
#include "tests/decoder/FramixHost.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace framix_test {
namespace {

std::string MakeFolder() {
    const char* root = std::getenv("NUVRO_TEST_TMP");
    // An unset or empty variable falls back to the system's temporary folder.
    fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path();
    fs::create_directories(base);
    std::string pattern = (base / "framix-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the returned pattern is the real folder
    // name.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed under " << base;
    }
    return pattern;
}

}  // namespace

FramixModule::FramixModule(Libraries libraries) : m_folder(MakeFolder()) {
    PlaceCopy("libframix.so", FRAMIX_MODULE_FILE);
    if (libraries == Libraries::SystemLinks) {
        LinkSystemFFmpeg();
    }
    const std::string path = m_folder + "/libframix.so";
    // RTLD_NOW makes an unresolved symbol fail here instead of at a first call; RTLD_LOCAL keeps
    // one copy's symbols from resolving another's.
    m_hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_hModule) {
        ADD_FAILURE() << "dlopen " << path << ": " << dlerror();
        return;
    }
    m_pfnCreate =
        reinterpret_cast<PFN_CreateIVideoDecoder>(dlsym(m_hModule, "CreateIVideoDecoder"));
    if (!m_pfnCreate) {
        ADD_FAILURE() << "libframix.so has no CreateIVideoDecoder";
    }
}

FramixModule::~FramixModule() {
    std::error_code ec;
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    fs::remove_all(m_folder, ec);
}

void FramixModule::PlaceCopy(const std::string& name, const std::string& source) const {
    const fs::path target = fs::path(m_folder) / name;
    // copy_file with default options fails on an existing target. If the target is a link, remove
    // drops the link and leaves the file it points to.
    fs::remove(target);
    fs::copy_file(source, target);
}

void FramixModule::PlaceLink(const std::string& name, const std::string& source) const {
    const fs::path target = fs::path(m_folder) / name;
    fs::remove(target);
    fs::create_symlink(source, target);
}

void FramixModule::LinkSystemFFmpeg() const {
    for (const char* name : {"libavutil.so.57", "libavcodec.so.59"}) {
        PlaceLink(name, SystemFFmpegLibrary(name));
    }
}

bool FramixModule::HasLoadedLibraryFromFolder(const std::string& name) const {
    struct Search {
        std::string path;
        bool found;
    } search{m_folder + "/" + name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            // An exact text match: the loader must report the path just as m_folder, a slash and
            // the name spell it.
            if (info->dlpi_name && s->path == info->dlpi_name) {
                s->found = true;
            }
            return 0;
        },
        &search);
    return search.found;
}

IVideoDecoder* FramixModule::Create(uint32_t type) const {
    IVideoDecoder* decoder = nullptr;
    if (!m_pfnCreate || !m_pfnCreate(&decoder, type)) {
        return nullptr;
    }
    return decoder;
}

FramixModule& SharedModule() {
    // Initialisation of a function-local static runs once, even when several threads arrive
    // together.
    static FramixModule module(FramixModule::Libraries::SystemLinks);
    return module;
}

std::string SystemFFmpegLibrary(const char* name) {
    return std::string(FRAMIX_FFMPEG_LIBDIR) + "/" + name;
}

}  // namespace framix_test
