#pragma once
// A scratch folder for fuzz targets that go through files: in /dev/shm when there is one (so
// that the writers' flushes to disk cost nothing), else in the temporary folder; one per
// process, removed when the process exits.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

inline const std::filesystem::path& FuzzScratchDir() {
    static const std::filesystem::path dir = [] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::filesystem::path p = base / ("nuvro-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        // A path of its own that outlives the static this lambda builds.
        static char* removeAtExit = strdup(p.c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return p;
    }();
    return dir;
}

inline void FuzzWriteFile(const std::filesystem::path& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}
