// The device pages open on nodes that are no capture devices without failing, and the
// capture reaches them only for V4L2 devices.

#include <gtest/gtest.h>

#include "libs/mevik/render/CaptureDevicePages.h"
#include "libs/mevik/video/CaptureDialogHost.h"
#include "libs/mevik/video/IVideoCapture.h"
#include "libs/mevik/video/VideoDevices.h"
#include "support/QtTestEnvironment.h"

namespace {
// Stands in for the real dialogs: it opens nothing and notes only the path of each request, so an
// empty list means the page was never asked for.
class RecordingHost : public ICaptureDialogHost {
public:
    void ShowAdjustPage(const std::string& path, HWND) override { adjust.push_back(path); }
    void ShowInputPage(const std::string& path, HWND) override { input.push_back(path); }
    std::vector<std::string> adjust, input;
};
}  // namespace

TEST(CaptureDevicePages, NodesWithoutControlsOrInputsShowANote) {
    // The two paths fail differently: the first can be opened but is no video device, the second
    // does not exist.
    for (const char* path : {"/dev/null", "/no/such/node"}) {
        CCaptureAdjustDialog adjust(path, nullptr);
        EXPECT_EQ(0, adjust.GetControlCount()) << path;
        CCaptureInputDialog input(path, nullptr);
        EXPECT_EQ(0, input.GetInputCount()) << path;
    }
}

TEST(CaptureDevicePages, OnlyDeviceCapturesOpenThem) {
    auto host = std::make_shared<RecordingHost>();
    SetCaptureDialogHost(host);
    SetVideoTestSourceEnabled(true);
    IVideoCapture* cap = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(0, &cap));
    tag_VIDEO_CAPTURE_FORMAT fmt{176, 144, 25, 4, 6, 0, 0, 0, 256};
    // The test source is taken from the end of the device list, so this relies on its being listed
    // last, after whatever real cameras the machine has.
    ASSERT_TRUE(cap->Open(0, GetVideoCaptureDeviceCount() - 1, &fmt, nullptr));
    cap->ShowAdjustPage();
    cap->ShowInputPage();
    cap->Release();
    EXPECT_TRUE(host->adjust.empty()) << "the test source has no device pages";
    EXPECT_TRUE(host->input.empty());
    // The host and the test source were set through free functions, not on an object of this test,
    // so both are undone for the tests that follow.
    SetCaptureDialogHost(nullptr);
    ClearVideoTestSourceOverride();
}
