#pragma once
// The list of video capture devices: every V4L2 video-capture node (/dev/video0..63), in
// number order, then the synthetic test source when it is enabled. Indices are those that
// [video_N] VideoCaptureDeviceIndex stores and IVideoCapture::Open takes.
//
// The test source is enabled by [Mevik] VideoTestSource (nonzero) in "data\nuvro.ini", by
// the environment variable NUVRO_VIDEO_TEST_SOURCE=1 or, in tests, by
// SetVideoTestSourceEnabled. It delivers SMPTE colour bars with a white square sweeping the
// dark part of the bottom band, at the requested size and rate, paced in real time.
//
// Every function may be called from any thread; the list is read anew on each call.

#include <string>
#include <vector>

// Number of devices.
int GetVideoCaptureDeviceCount();
// The device's name (the driver's card name, converted to the ANSI code page) into out, cut
// to capacity - 1 bytes and terminated. False for an index outside the list.
bool GetVideoCaptureDeviceName(int index, char* out, int capacity);

// The name shown for the test source.
constexpr const char* kVideoTestSourceName = "NUVRO Test Source";

struct tag_VIDEO_DEVICE_ENTRY {
    std::string strName;  // UTF-8
    std::string strPath;  // "/dev/videoN"; empty for the test source
    bool bTestSource = false;
};
std::vector<tag_VIDEO_DEVICE_ENTRY> ListVideoCaptureDevices();

// Test hook: forces the test source on or off (the setting and the environment are then not
// read). Reset with ClearVideoTestSourceOverride.
void SetVideoTestSourceEnabled(bool enabled);
void ClearVideoTestSourceOverride();
bool IsVideoTestSourceEnabled();
