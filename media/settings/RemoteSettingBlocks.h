#pragma once
// The remote-settings blocks a member's terminal answers and applies for a manager of the
// room: the 462-byte video answer and the 502-byte audio answer built from this terminal's
// capture settings and device lists, and the 218-byte video set and 14-byte audio set
// checked and written into "data\nuvro.ini". Layouts: RemoteSettingRecords.h.
//
// What a set may change is bounded (a manager's set writes into this terminal's own capture
// settings): a channel below 8, a capture type the settings page offers (0..5; the screen
// capture 6 is only ever set by the terminal itself), device indexes that name a local device
// or none (-1), texts without line breaks. Any other set is refused whole and nothing is
// written. No set touches [video_7] AllowRemoteControl.
//
// The camera password never leaves the terminal: the video answer carries the field zeroed.
// A set whose password is empty keeps the stored password when the camera's address, port
// and account are those the answer carried; otherwise what was sent (nothing) is stored.
//
// Texts are the program's ANSI and stay so; a text longer than its field is cut on a
// character boundary.
//
// Any thread (the settings file is read at the point of use).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/settings/RemoteSettingRecords.h"

// The local device names, in the order their indexes count (each ANSI).
struct tag_LOCAL_DEVICE_LISTS {
    std::vector<std::string> videoCapture;
    std::vector<std::string> soundCapture;
    std::vector<std::string> waveOut;
};

// A device list block: at most four names, each cut to 59 bytes; the count clamped to 0..4.
tag_REMOTE_DEVICE_LIST MakeRemoteDeviceList(const std::vector<std::string>& names);

// {channel, 1, capture devices, video settings of [video_channel]}: 462 bytes.
std::vector<uint8_t> BuildRemoteVideoAnswer(uint8_t channel, const tag_LOCAL_DEVICE_LISTS& devices);
// {channel, 0, capture devices, output devices, [audio_channel] and [WaveOut]}: 502 bytes.
std::vector<uint8_t> BuildRemoteAudioAnswer(uint8_t channel, const tag_LOCAL_DEVICE_LISTS& devices);

enum class REMOTE_SET_RESULT {
    Refused,           // wrong length, or a value outside what may be set: nothing written
    AudioWritten,      // [audio_N] and [WaveOut] written
    VideoWritten,      // [video_N] capture, on-screen text, PTZ and camera written
    AudioWriteFailed,  // checked, but the file took only part of it (or nothing)
    VideoWriteFailed,
};

// Checks a set block {channel, kind, record} of `len` bytes against the local device lists
// and writes it: kind 0 needs exactly 14 bytes, any other kind exactly 218.
REMOTE_SET_RESULT ApplyRemoteSettingsSet(const uint8_t* data, size_t len, const tag_LOCAL_DEVICE_LISTS& devices);

// Copies text into a field of `width` bytes: at most width - 1 bytes, cut on a character
// boundary of the ANSI code page, the rest zero.
void CopyAnsiToField(const char* text, char* field, size_t width);
