#pragma once
// The upload port: "data\nuvro.ini" [Upload] Port, read by the main window when it creates
// the uploader.

#include <cstdint>

constexpr uint16_t kDefaultUploadPort = 9910;

// Any thread. The setting, or 9910 when it is missing or not a port (1..65535).
uint16_t GetUploadPort();
