#pragma once
// Process-wide audio services: level meter, processing switches and device lists. Any
// thread.

#include "platform/Win32Types.h"

// Level of `samples` 16-bit samples, 0..32768: their RMS scaled so that an RMS of
// `percent` % of full scale reads as full (values <= 0 mean 100), clamped.
int GetWaveVolume(const void* pcm, int samples, int percent);

// Switches of the engine's microphone processing; each takes effect from the next 20 ms
// frame of every running capture. All four are on at start.
void Mevik_SetAudioAEC(bool on);
void Mevik_SetAudioNS(bool on);
void Mevik_SetAudioVAD(bool on);
void Mevik_SetAudioAGC(bool on);

// One 255-byte slot per device name.
constexpr int kAudioDeviceNameSize = 255;
// Fill up to `slots` names of the input (capture) or output devices, in the order their
// indexes count, each cut to 254 bytes; return how many were filled. Without a sound
// device the lists are empty.
int GetSoundCaptureDeviceName(char (*names)[kAudioDeviceNameSize], int slots);
int GetWaveOutDeviceName(char (*names)[kAudioDeviceNameSize], int slots);
