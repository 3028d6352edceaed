#pragma once
// What a terminal played, read back from its output WAV file: each terminal's microphone
// carries a tone of its own frequency, so the tones found in another terminal's output say
// whose sound reached it. Any thread.

#include <cstdint>
#include <string>
#include <vector>

// Reads a RIFF/WAVE file of 16-bit mono PCM, walking its chunks with every length checked
// against the bytes present. A data chunk that claims more than the file holds (a copy that
// was killed while writing, or a read while the file grows) gives the whole samples that are
// there. False, with the reason in *error, for anything else than 16-bit mono PCM.
[[nodiscard]] bool ReadToneWav(const std::string& path, std::vector<int16_t>* samples, int* rate,
                               std::string* error);

// The samples cut into 20 ms windows (a part window at the end is not looked at); a window
// holds the tone when the Goertzel amplitude at `hz` reaches `minAmplitude` and the tone
// carries at least half of the window's power. Frequencies that are multiples of 50 Hz fill
// a window with whole periods, so that one terminal's tone leaves nothing at another's.
struct ToneCount {
    size_t windows = 0;
    size_t withTone = 0;
};
[[nodiscard]] ToneCount CountToneWindows(const std::vector<int16_t>& samples, int rate, double hz,
                                         double minAmplitude);
