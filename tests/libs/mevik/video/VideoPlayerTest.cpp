// Players: decoded and raw pictures reach the window's surface at the right place and size;
// a player without a window keeps decoding and shows its newest picture once it gets one; a
// window whose surface is gone is never drawn into, also while frames keep coming from
// another thread; snapshots are 24-bit BMP files of the picture's size.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "VideoTestSupport.h"
#include "libs/mevik/video/IVideoPlayer.h"
#include "platform/MessageOnlyWindow.h"

namespace {

// Ties a message-only window to a recording surface for the lifetime of the object. The
// constructor body runs after both members exist, and the destructor unregisters before either is
// destroyed, so the registration never names a window that is already gone. That matters where a
// test declares its player before the Window: the window then goes first, while the player still
// holds the handle.
struct Window {
    MessageOnlyWindow wnd{[](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }};
    std::shared_ptr<RecordingSurface> surface = std::make_shared<RecordingSurface>();
    Window() { RegisterVideoSurface(wnd.GetSafeHwnd(), surface); }
    ~Window() { UnregisterVideoSurface(wnd.GetSafeHwnd()); }
    HWND Handle() const { return wnd.GetSafeHwnd(); }
};

// Players are given back through Release, so PlayerPtr needs this deleter instead of the default
// delete.
struct PlayerDeleter {
    void operator()(IVideoPlayer* p) const {
        if (p) p->Release();
    }
};
using PlayerPtr = std::unique_ptr<IVideoPlayer, PlayerDeleter>;

// Kind 10 gives the player that takes coded frames through DrawFrame, kind 0 the one that takes
// raw pictures through DrawPicture. The check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value.
PlayerPtr MakePlayer(int kind) {
    IVideoPlayer* p = nullptr;
    EXPECT_TRUE(CreateIVideoPlayer(kind, &p));
    return PlayerPtr(p);
}

// The limits are wide because the colours have been through lossy coding, scaling and a YUV to RGB
// conversion; only the dominant channel has to be clear.
void ExpectRed(const Rgb& c, const char* what) {
    EXPECT_GT(c.r, 200) << what;
    EXPECT_LT(c.g, 50) << what;
    EXPECT_LT(c.b, 50) << what;
}
void ExpectBlue(const Rgb& c, const char* what) {
    EXPECT_LT(c.r, 50) << what;
    EXPECT_LT(c.g, 50) << what;
    EXPECT_GT(c.b, 200) << what;
}

}  // namespace

TEST(VideoPlayerFactory, OnlyKindsZeroAndTen) {
    for (int kind : {1, 5, 9, 11, -1}) {
        // Starts as a non-null dummy, so the null check below shows that a refused call itself
        // clears the output pointer.
        IVideoPlayer* p = reinterpret_cast<IVideoPlayer*>(1);
        EXPECT_FALSE(CreateIVideoPlayer(kind, &p)) << kind;
        EXPECT_EQ(nullptr, p);
    }
    EXPECT_FALSE(CreateIVideoPlayer(10, nullptr));
}

TEST(DecodingPlayer, ShowsThePictureScaledIntoItsRectangle) {
    for (int codec : {6, 0, 9}) {
        Window w;
        PlayerPtr player = MakePlayer(10);
        // Open is told 352 x 288 but the frames are 176 x 144, so the sizes checked after drawing
        // can only come from the decoded pictures.
        ASSERT_TRUE(player->Open(w.Handle(), 352, 288, 0, 1));
        EXPECT_EQ(0, player->GetWidth()) << "no picture yet";
        player->SetRect(10, 20, 10 + 320, 20 + 240);
        // A JPEG stands alone, so codec 9 can repeat one picture five times; the other codecs need
        // a real sequence from one encoder.
        std::vector<std::vector<uint8_t>> frames =
            codec == 9 ? std::vector<std::vector<uint8_t>>(5, EncodeRedBlueJpeg(176, 144))
                       : EncodeRedBlueFrames(codec, 5);
        for (const auto& f : frames)
            EXPECT_TRUE(player->DrawFrame(f.data(), static_cast<int>(f.size()), codec, 0, 0))
                << "codec " << codec;
        EXPECT_EQ(176, player->GetWidth());
        EXPECT_EQ(144, player->GetHeight());
        // One presentation for each frame: SetRect came before the first picture and had nothing
        // to show.
        EXPECT_EQ(5, w.surface->Count());
        auto pic = w.surface->Last();
        ASSERT_TRUE(pic);
        EXPECT_EQ(320, pic->nWidth);
        EXPECT_EQ(240, pic->nHeight);
        EXPECT_EQ(10, pic->rcTarget.left);
        EXPECT_EQ(20, pic->rcTarget.top);
        // Scaled to 320 wide, the colour edge lies at x = 160. The samples cover x 20 to 119 and
        // 200 to 299, which keeps 40 pixels clear of the edge on both sides, where scaling and
        // coding blend the colours.
        ExpectRed(MeanOfPicture(*pic, 20, 20, 100, 200), "left half");
        ExpectBlue(MeanOfPicture(*pic, 200, 20, 100, 200), "right half");
    }
}

TEST(DecodingPlayer, WithoutWindowKeepsDecodingAndShowsTheNewestPictureOnSetWindow) {
    PlayerPtr player = MakePlayer(10);
    ASSERT_TRUE(player->Open(0, 352, 288, 0, 1));
    auto frames = EncodeRedBlueFrames(6, 4);
    for (const auto& f : frames)
        EXPECT_TRUE(player->DrawFrame(f.data(), static_cast<int>(f.size()), 6, 0, 0));
    EXPECT_EQ(176, player->GetWidth());

    Window w;
    // The surface is registered only after all four frames were decoded, so the single picture
    // counted below must come from SetWindow and not from a frame.
    EXPECT_EQ(0, w.surface->Count());
    player->SetWindow(w.Handle());
    ASSERT_EQ(1, w.surface->Count()) << "SetWindow shows the newest picture at once";
    auto pic = w.surface->Last();
    EXPECT_EQ(176, pic->nWidth) << "no rectangle: the picture's own size";
    ExpectRed(MeanOfPicture(*pic, 10, 10, 60, 120), "left half");

    // No frame arrives here; the second presentation comes from the kept picture, scaled again
    // from 176 x 144 to 88 x 72.
    player->SetRect(0, 0, 88, 72);
    ASSERT_EQ(2, w.surface->Count()) << "a new rectangle shows the picture again";
    EXPECT_EQ(88, w.surface->Last()->nWidth);
}

TEST(DecodingPlayer, WindowWithoutSurfaceIsNeverDrawnInto) {
    auto frames = EncodeRedBlueFrames(6, 6);
    Window w;
    PlayerPtr player = MakePlayer(10);
    ASSERT_TRUE(player->Open(w.Handle(), 352, 288, 0, 1));
    ASSERT_TRUE(player->DrawFrame(frames[0].data(), static_cast<int>(frames[0].size()), 6, 1, 0));
    ASSERT_EQ(1, w.surface->Count());
    // Only the surface goes; the window handle stays valid and the player still has it, so each
    // later frame has to find out that there is nothing to draw into.
    UnregisterVideoSurface(w.Handle());
    // Starts at 1 because frame 0 was drawn above, and the decoder needs the sequence in order.
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_TRUE(player->DrawFrame(frames[i].data(), static_cast<int>(frames[i].size()), 6, 0, 0))
            << "still decodes";
    EXPECT_EQ(1, w.surface->Count());
    // With a surface this call would show the newest picture at once; without one the count must
    // stay at 1.
    player->SetWindow(w.Handle());
    EXPECT_EQ(1, w.surface->Count());
}

TEST(DecodingPlayer, SurfacesComingAndGoingWhileFramesFlow) {
    // A frame thread draws while the UI side keeps creating and destroying the window's
    // surface and switching windows; run under the sanitizers this proves that no picture
    // reaches a surface after it was removed, and nothing is touched after it is freed.
    auto frames = EncodeRedBlueFrames(6, 50);
    // The locals used by the frame thread are declared before it and it is joined at the end, so
    // they outlive it. Past the thread's start only EXPECT is used: an ASSERT would return early
    // and destroy a joinable std::thread, which ends the process.
    PlayerPtr player = MakePlayer(10);
    MessageOnlyWindow wnd([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    const HWND h = wnd.GetSafeHwnd();
    ASSERT_TRUE(player->Open(h, 352, 288, 0, 1));
    std::atomic<bool> stop{false};
    std::thread frameThread([&] {
        size_t i = 0;
        while (!stop) {
            // After frame 49 the index wraps to frame 0, a key frame, so decoding can pick up
            // again from there.
            const auto& f = frames[i++ % frames.size()];
            player->DrawFrame(f.data(), static_cast<int>(f.size()), 6, 0, 0);
        }
    });
    std::shared_ptr<RecordingSurface> surface;
    for (int round = 0; round < 200; ++round) {
        surface = std::make_shared<RecordingSurface>();
        RegisterVideoSurface(h, surface);
        // Gives the frame thread a chance to present into the surface during its short
        // registration; nothing guarantees that it does, hence the many rounds.
        std::this_thread::yield();
        UnregisterVideoSurface(h);
        // Switches every 20 rounds: rounds 0, 40 and 80 set the handle, rounds 20, 60 and 100 take
        // it away.
        if (round % 20 == 0) player->SetWindow(round % 40 ? 0 : h);
    }
    // Long after the last surface was removed, it gets nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The number itself does not matter and may be 0. The frame thread is still running, so an
    // equal count 100 ms later means that frames flowed without reaching the removed surface. Only
    // the last round's surface is looked at, since each round replaces the pointer.
    const int settled = surface->Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(settled, surface->Count());
    stop = true;
    frameThread.join();
}

TEST(DecodingPlayer, SnapshotIsA24BitBmpOfThePictureSize) {
    std::string dir = MakeTestDir("player_snapshot");
    PlayerPtr player = MakePlayer(10);
    ASSERT_TRUE(player->Open(0, 352, 288, 0, 1));
    const std::string path = dir + "/shot.bmp";
    EXPECT_FALSE(player->SaveSnapshot(path.c_str())) << "no picture yet";
    for (const auto& f : EncodeRedBlueFrames(6, 2))
        player->DrawFrame(f.data(), static_cast<int>(f.size()), 6, 0, 0);
    // Opened without a window: a snapshot needs a decoded picture, not a surface.
    ASSERT_TRUE(player->SaveSnapshot(path.c_str()));
    BmpImage img;
    ASSERT_TRUE(ReadBmp24(path, &img));
    EXPECT_EQ(176, img.width);
    EXPECT_EQ(144, img.height);
    // The colour edge is at x = 88; the samples cover x 10 to 69 and 100 to 159. Red on the left
    // also shows that the channels were not swapped in the file.
    ExpectRed(MeanOfBmp(img, 10, 10, 60, 120), "snapshot left");
    ExpectBlue(MeanOfBmp(img, 100, 10, 60, 120), "snapshot right");
}

TEST(DecodingPlayer, RefusesBadInput) {
    PlayerPtr player = MakePlayer(10);
    // The same buffer serves several calls, so each refusal comes from one changed condition: the
    // missing Open, a zero length, an unaccepted codec number, or content that does not decode.
    const uint8_t junk[32] = {9, 9, 9};
    EXPECT_FALSE(player->DrawFrame(junk, sizeof(junk), 6, 0, 0)) << "not opened";
    ASSERT_TRUE(player->Open(0, 352, 288, 0, 1));
    EXPECT_FALSE(player->Open(0, 352, 288, 0, 1)) << "second Open";
    EXPECT_FALSE(player->DrawFrame(nullptr, 10, 6, 0, 0));
    EXPECT_FALSE(player->DrawFrame(junk, 0, 6, 0, 0));
    EXPECT_FALSE(player->DrawFrame(junk, sizeof(junk), 8, 0, 0));
    EXPECT_FALSE(player->DrawFrame(junk, sizeof(junk), 6, 0, 0));
    EXPECT_FALSE(player->DrawPicture(junk, sizeof(junk), 1)) << "not a picture player";
}

TEST(PictureDecoder, PlaneOrderOfTheFormat) {
    // A 32 x 16 picture, Y 81 everywhere; the first chroma plane 90, the second 240. Read as
    // Y, U, V (4) that is red; read as Y, V, U (1) it is a blue-magenta.
    const int w = 32, h = 16;
    // 32 x 16 gives 768 bytes: 512 of Y, then two chroma planes of 128 bytes starting at 512 and
    // 640.
    std::vector<uint8_t> yuv(w * h * 3 / 2);
    std::fill(yuv.begin(), yuv.begin() + w * h, 81);
    std::fill(yuv.begin() + w * h, yuv.begin() + w * h + w * h / 4, 90);
    std::fill(yuv.begin() + w * h + w * h / 4, yuv.end(), 240);
    struct Case {
        int format;
        bool red;
    } cases[] = {{4, true}, {1, false}};
    for (const Case& c : cases) {
        Window win;
        PlayerPtr player = MakePlayer(0);
        ASSERT_TRUE(player->Open(win.Handle(), w, h, 0, c.format));
        // Unlike the decoding player, this one reports the size given to Open before any picture
        // has arrived.
        EXPECT_EQ(w, player->GetWidth());
        ASSERT_TRUE(player->DrawPicture(yuv.data(), static_cast<int>(yuv.size()), c.format));
        Rgb m = MeanOfPicture(*win.surface->Last(), 4, 4, 24, 8);
        if (c.red) {
            ExpectRed(m, "format 4");
        } else {
            EXPECT_GT(m.b, 200) << "format 1";
            EXPECT_LT(m.r, 40) << "format 1";
            // With Y 81, U 240 and V 90 in studio range, green is 1.164 * 65 - 0.392 * 112 + 0.813
            // * 38, about 62; red comes to about 15 and blue is cut off at 255.
            EXPECT_NEAR(62, m.g, 12) << "format 1";
        }
    }
}

TEST(PictureDecoder, RefusesShortBuffersOtherFormatsAndBadSizes) {
    PlayerPtr player = MakePlayer(0);
    EXPECT_FALSE(player->Open(0, 8, 8, 0, 1));
    EXPECT_FALSE(player->Open(0, 5000, 100, 0, 1));
    // This must succeed after the two refused calls: a failed Open does not count as the first
    // one.
    ASSERT_TRUE(player->Open(0, 176, 144, 0, 1));
    std::vector<uint8_t> yuv(176 * 144 * 3 / 2, 128);
    // A full picture has 176 * 144 * 3 / 2 = 38016 bytes; one byte less is refused.
    EXPECT_FALSE(player->DrawPicture(yuv.data(), static_cast<int>(yuv.size()) - 1, 1));
    EXPECT_FALSE(player->DrawPicture(yuv.data(), static_cast<int>(yuv.size()), 2));
    EXPECT_FALSE(player->DrawFrame(yuv.data(), 100, 6, 0, 0)) << "not a decoding player";
    std::string path = MakeTestDir("picture_snapshot") + "/p.bmp";
    // Also shows that the refused pictures above left nothing behind to save.
    EXPECT_FALSE(player->SaveSnapshot(path.c_str()));
    ASSERT_TRUE(player->DrawPicture(yuv.data(), static_cast<int>(yuv.size()), 1));
    ASSERT_TRUE(player->SaveSnapshot(path.c_str()));
    BmpImage img;
    ASSERT_TRUE(ReadBmp24(path, &img));
    EXPECT_EQ(176, img.width);
    EXPECT_EQ(144, img.height);
}
