#pragma once
// Jobs, pictures and the expected wire bytes of the uploader tests. The 284 report bytes are
// written here at the table's offsets, never through the production struct's layout.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/upload/JpgUploadRecords.h"

inline void WritePicture(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::vector<uint8_t> PictureBytes(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// A job with a value in every sent field.
inline tag_JPG_UPLOAD_JOB SampleJob(const std::string& path) {
    tag_JPG_UPLOAD_JOB job;
    memset(&job, 0, sizeof(job));
    job.UserID = 0x11223344;
    job.SourceID = 0x0A0B0C0D;
    job.EventType = 7;
    job.EventTime = {2026, 12, 19, 5, 30, 45, 6};
    job.UploadTime = {2026, 12, 19, 5, 31, 2, 6};
    strcpy(job.Location, "Gate 3");
    strcpy(job.Description, "smoke at the gate");
    snprintf(job.FilePath, sizeof(job.FilePath), "%s", path.c_str());
    return job;
}

// SampleJob's 284 wire bytes, from the table.
inline std::vector<uint8_t> SampleJobWire() {
    std::vector<uint8_t> w(284, 0);
    const uint8_t head[] = {0x44, 0x33, 0x22, 0x11,  // 0 UserID
                            0x0D, 0x0C, 0x0B, 0x0A,  // 4 SourceID
                            0x07, 0x00, 0x00, 0x00,  // 8 EventType
                            0xEA, 0x07, 12, 19, 5, 30, 45, 6,  // 12 EventTime (2026)
                            0xEA, 0x07, 12, 19, 5, 31, 2, 6};  // 20 UploadTime
    memcpy(w.data(), head, sizeof(head));
    memcpy(w.data() + 28, "Gate 3", 6);
    memcpy(w.data() + 156, "smoke at the gate", 17);
    return w;
}

inline bool FileExists(const std::string& path) { return std::filesystem::exists(path); }
