// Sounds, tray, drag share buffer, key-colour windows, the memory DC and the volume slider.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QWidget>
#include <chrono>
#include <cstring>
#include <thread>

#include "libs/uxora/CSystemTray.h"
#include "libs/uxora/CVideoDropTarget.h"
#include "libs/uxora/Sound.h"
#include "libs/uxora/UxoraControls.h"
#include "libs/uxora/UxoraDraw.h"
#include "platform/ByteOrder.h"
#include "platform/window/CDialog.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/QtConvert.h"
#include "support/QtTestEnvironment.h"

namespace {

// ---- sounds ------------------------------------------------------------------------------

// A WAV file written byte by byte: RIFF header, fmt chunk, data chunk of `frames` samples.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                         uint32_t frames, uint32_t claimedDataLen = 0xFFFFFFFF) {
    // A frame is one sample for each channel, so 10 stereo frames at 16 bits take 10 * 2 * 16 / 8
    // = 40 bytes and hold 20 samples.
    const uint32_t dataLen = frames * channels * bits / 8;
    std::vector<uint8_t> b(44 + dataLen, 0);
    std::memcpy(&b[0], "RIFF", 4);
    // The RIFF size leaves out its own 8-byte chunk header: 44 + dataLen - 8.
    PutU32LE(&b[4], 36 + dataLen);
    std::memcpy(&b[8], "WAVE", 4);
    std::memcpy(&b[12], "fmt ", 4);
    PutU32LE(&b[16], 16);
    PutU16LE(&b[20], format);
    PutU16LE(&b[22], channels);
    PutU32LE(&b[24], rate);
    PutU32LE(&b[28], rate * channels * bits / 8);
    PutU16LE(&b[32], static_cast<uint16_t>(channels * bits / 8));
    PutU16LE(&b[34], bits);
    std::memcpy(&b[36], "data", 4);
    // 0xFFFFFFFF stands for the true length. Another value changes only this header field, so the
    // buffer keeps its real size and the header claims more or less than is there.
    PutU32LE(&b[40], claimedDataLen == 0xFFFFFFFF ? dataLen : claimedDataLen);
    for (uint32_t i = 0; i < dataLen; ++i) {
        // The pattern starts at byte 0, and the 8-bit check at the end of the parser test relies
        // on that first value.
        b[44 + i] = static_cast<uint8_t>(i * 7);
    }
    return b;
}

TEST(WavParser, AcceptsPcmAndRefusesWhatItCannotPlay) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t samples;
    };
    std::vector<uint8_t> truncated = Wav(1, 1, 8000, 16, 100);
    // Of the 44 + 200 bytes, 60 remain: the header is whole and still claims 200 data bytes, but
    // only 16 follow.
    truncated.resize(60);
    std::vector<uint8_t> badMagic = Wav(1, 1, 8000, 16, 10);
    badMagic[0] = 'X';
    // The expected count covers samples over all channels, not frames. In "data past the end" the
    // header claims 1000 bytes where 20 exist.
    const Case cases[] = {
        {"16-bit mono", Wav(1, 1, 8000, 16, 100), true, 100},
        {"16-bit stereo", Wav(1, 2, 44100, 16, 10), true, 20},
        {"8-bit mono", Wav(1, 1, 8000, 8, 30), true, 30},
        {"not PCM", Wav(3, 1, 8000, 16, 10), false, 0},
        {"24-bit", Wav(1, 1, 8000, 24, 10), false, 0},
        {"six channels", Wav(1, 6, 8000, 16, 10), false, 0},
        {"data past the end", Wav(1, 1, 8000, 16, 10, 1000), false, 0},
        {"truncated file", truncated, false, 0},
        {"bad magic", badMagic, false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        WavData w;
        EXPECT_EQ(ParseWav(c.bytes, w), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(w.samples.size(), c.samples) << c.what;
        }
    }
    WavData w8;
    ASSERT_TRUE(ParseWav(Wav(1, 1, 8000, 8, 2), w8));
    // 8-bit samples are unsigned around 128: byte 0 is -128 << 8.
    EXPECT_EQ(w8.samples[0], -32768);
}

class SoundTest : public ::testing::Test {
protected:
    // The playback code gets a pointer to a member of the fixture, so the sink has to be taken out
    // again before the fixture is destroyed.
    void SetUp() override { SetSoundSinkForTest(&m_sink); }
    void TearDown() override {
        // The null name goes in while the recording sink is still installed; swapping the sinks
        // first would leave a sound from a failed test with the wrong output.
        PlaySoundFromExePath(nullptr, 0);
        SetSoundSinkForTest(nullptr);
    }
    CRecordingSoundSink m_sink{40.0};
};

// Gets the expected length from the same file through ParseWav, so the playback tests need no
// fixed number. A file that can't be opened or parsed gives 0, which the callers catch with
// ASSERT_GT before they play it.
size_t FramesOf(const char* name) {
    WavData w;
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen((std::string(std::getenv("NUVRO_SOURCE_DIR")) + "/res/" + name).c_str(), "rb");
    if (!f) {
        return 0;
    }
    // An int, so that EOF stays distinct from a data byte of 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    std::fclose(f);
    return ParseWav(bytes, w) ? w.samples.size() / w.channels : 0;
}

TEST_F(SoundTest, OnceFlagPlaysTheFileOnceAndEnds) {
    const size_t frames = FramesOf("wav/accept.wav");
    ASSERT_GT(frames, 0u);
    ASSERT_TRUE(PlaySoundFromExePath("wav\\accept.wav", SND_ASYNC));
    // The sink's totals are final only once playback has ended, so the wait comes before the
    // counts are compared.
    ASSERT_TRUE(PumpUntil([] { return !IsSoundPlaying(); }, 10000));
    EXPECT_EQ(m_sink.GetFrames(), frames);
    EXPECT_EQ(m_sink.GetOpenCount(), 1);
    EXPECT_EQ(m_sink.GetSampleRate(), 8000);
}

TEST_F(SoundTest, LoopFlagRepeatsUntilStopped) {
    const size_t frames = FramesOf("wav/ring.wav");
    ASSERT_GT(frames, 0u);
    ASSERT_TRUE(PlaySoundFromExePath("wav\\ring.wav", SND_ASYNC | SND_LOOP));
    // More than twice the length means that two full passes are over and a third has begun, which
    // a sound played once could not reach.
    ASSERT_TRUE(PumpUntil([&] { return m_sink.GetFrames() > 2 * frames; }, 10000));
    EXPECT_TRUE(IsSoundPlaying());
    // An empty name stops it at once; nothing more is written afterwards.
    ASSERT_TRUE(PlaySoundFromExePath("", 0));
    EXPECT_FALSE(IsSoundPlaying());
    // The count is taken after the stop has returned. The pause then gives a writer that was still
    // running time to show itself as a higher number.
    const size_t after = m_sink.GetFrames();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_sink.GetFrames(), after);
}

TEST_F(SoundTest, NewSoundReplacesTheOldAndMissingFileFails) {
    ASSERT_TRUE(PlaySoundFromExePath("wav\\callwait.wav", SND_ASYNC | SND_LOOP));
    ASSERT_TRUE(PlaySoundFromExePath("wav\\busy.wav", SND_ASYNC));
    // A looping callwait.wav would never end by itself, so this wait can succeed only if busy.wav
    // took its place. The open count of 2 is one for each sound.
    ASSERT_TRUE(PumpUntil([] { return !IsSoundPlaying(); }, 10000));
    EXPECT_EQ(m_sink.GetOpenCount(), 2);
    // The loop ended when busy.wav started, and busy.wav ran to its end.
    EXPECT_FALSE(PlaySoundFromExePath("wav\\no_such.wav", SND_ASYNC));
    EXPECT_FALSE(IsSoundPlaying());
}

TEST(SoundDevice, PlaysOrStaysSilentWithoutADevice) {
    // The real output: on a machine without sound the call still succeeds and ends.
    SetSoundSinkForTest(nullptr);
    ASSERT_TRUE(PlaySoundFromExePath("wav\\handup.wav", SND_ASYNC));
    EXPECT_TRUE(PumpUntil([] { return !IsSoundPlaying(); }, 15000));
}

// ---- tray --------------------------------------------------------------------------------

TEST(SystemTray, NoTrayMeansQuietFailureWithoutBlocking) {
    CWnd owner;
    ASSERT_TRUE(owner.Create("o", WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    for (int forced : {0, -1}) {  // forced absent, then the real offscreen desktop
        CSystemTray::SetTrayAvailableForTest(forced);
        // Where the desktop does offer a tray, the failure can't be provoked without forcing it,
        // so the second pass is skipped. The forced pass runs on every machine.
        if (forced == -1 && CSystemTray::IsTrayAvailable()) {
            continue;
        }
        CSystemTray tray;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(tray.Create(nullptr, WM_USER + 6, "XELT", nullptr, 145, &owner));
        // Create has to give up quickly instead of waiting for a tray to appear; the limit is wide
        // enough for a slow machine.
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_FALSE(tray.IsVisible());
        EXPECT_FALSE(tray.SetMenuDefaultItem(0, TRUE));
        tray.RemoveIcon();  // harmless without an icon
    }
    // The override is static and would outlive this test, so the real detection is switched back
    // on.
    CSystemTray::SetTrayAvailableForTest(-1);
}

// ---- drag share buffer ----------------------------------------------------------------------

class DropCell : public CWnd {
public:
    // The message carries only the drop point, packed into l as two signed 16-bit halves. The
    // payload lies in the process-wide share buffer, so it is copied out here and then zeroed,
    // which keeps one drop's bytes from being taken for the next one's. Other messages go on to
    // CWnd.
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_VIDEO_DROP) {
            ++drops;
            at = CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l));
            std::memcpy(seen, GetShareBufferData(), SHARE_BUFFER_SIZE);
            std::memset(GetShareBufferData(), 0, SHARE_BUFFER_SIZE);
            return 0;
        }
        return CWnd::WindowProc(msg, w, l);
    }
    int drops = 0;
    CPoint at;
    // Has contents only after a WM_VIDEO_DROP, so check drops before reading it.
    BYTE seen[SHARE_BUFFER_SIZE];
};

// A drag that enters the window and is dropped there, as Qt delivers one.
bool Drop(CWnd& target, QMimeData* data, QPoint at) {
    // sendEvent delivers synchronously, so both accept flags can be read as soon as the calls
    // return. The events only point to data: the caller keeps ownership and must hold it until
    // then.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target.GetWidget(), &enter);
    QDropEvent e(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                 Qt::NoModifier);
    QApplication::sendEvent(target.GetWidget(), &e);
    return enter.isAccepted() && e.isAccepted();
}

TEST(DropTarget, InProcessDropPostsWithTheShareBuffer) {
    DropCell cell;
    ASSERT_TRUE(cell.Create("cell", WS_POPUP, RECT{0, 0, 160, 120}, nullptr));
    CVideoDropTarget target;
    ASSERT_TRUE(target.Register(&cell));
    // {kind 2, u32 channel id} as the device tree writes it.
    BYTE* buf = GetShareBufferData();
    std::memset(buf, 0, SHARE_BUFFER_SIZE);
    buf[0] = 2;
    // Written byte by byte because offset 1 is not aligned for a 32-bit value. The id 0x01020304
    // is stored as 04 03 02 01, and the test reads it back with the matching GetU32LE.
    PutU32LE(buf + 1, 0x01020304);
    // A mark far behind the five bytes of kind and id shows that the rest of the buffer arrives
    // too.
    buf[99] = 0xAB;
    std::unique_ptr<QMimeData> own(CreateShareBufferMimeData());
    EXPECT_TRUE(Drop(cell, own.get(), QPoint(30, 40)));
    // The drop is posted, not sent, so the cell sees it only when the message queue runs.
    ASSERT_TRUE(PumpUntil([&] { return cell.drops == 1; }));
    EXPECT_EQ(cell.at, CPoint(30, 40));
    EXPECT_EQ(cell.seen[0], 2);
    EXPECT_EQ(GetU32LE(cell.seen + 1), 0x01020304u);
    EXPECT_EQ(cell.seen[99], 0xAB);
}

TEST(DropTarget, DropsFromOtherProcessesAreIgnored) {
    DropCell cell;
    ASSERT_TRUE(cell.Create("cell", WS_POPUP, RECT{0, 0, 160, 120}, nullptr));
    CVideoDropTarget target;
    ASSERT_TRUE(target.Register(&cell));
    struct Case {
        const char* what;
        std::function<QMimeData*()> make;
    };
    const Case cases[] = {
        {"same format, another process's token",
         [] {
             auto* d = new QMimeData;
             // The format name is the right one here, so only the contents can tell this drag from
             // one of our own.
             d->setData("application/x-nuvro-share-buffer", QByteArray(12, '\x01'));
             return d;
         }},
        {"plain text", [] {
             auto* d = new QMimeData;
             d->setText("channel 4");
             return d;
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(c.make());
        EXPECT_FALSE(CVideoDropTarget::IsOwnDrag(data.get())) << c.what;
        // The result is ignored on purpose: what counts is that no WM_VIDEO_DROP reaches the cell,
        // whatever Qt reports as accepted.
        Drop(cell, data.get(), QPoint(5, 5));
    }
    // Gives a wrongly posted message time to arrive; without pumping, drops would be 0 in any
    // case.
    PumpFor(30);
    EXPECT_EQ(cell.drops, 0);
    // After Revoke the window takes nothing, not even its own drags.
    target.Revoke();
    std::unique_ptr<QMimeData> own(CreateShareBufferMimeData());
    Drop(cell, own.get(), QPoint(5, 5));
    PumpFor(30);
    EXPECT_EQ(cell.drops, 0);
}

// ---- key-colour windows and drawing helpers ------------------------------------------------

// Paints the key colour everywhere except a disc and a bar.
class KeyedWnd : public CWnd {
public:
    void OnPaint() override {
        CPaintDC dc(this);
        // The key fill has to come first, since the disc and the bar are painted over it. They
        // stay apart, the disc ending at x = 40 and the bar starting at x = 50, so the mask
        // consists of two separate pieces.
        dc.FillSolidRect(RECT{0, 0, 80, 60}, SKIN_COLOR_KEY);
        DrawEllipse(&dc, RGB(200, 30, 30), RGB(200, 30, 30), RECT{10, 10, 40, 40});
        dc.FillSolidRect(RECT{50, 5, 70, 55}, RGB(20, 20, 200));
    }
};

TEST(TransparentWindow, MaskIsExactlyTheNonKeyPixels) {
    KeyedWnd w;
    ASSERT_TRUE(w.Create("k", WS_POPUP, RECT{0, 0, 80, 60}, nullptr));
    QRegion mask = ZR_TransparentWindow(&w, SKIN_COLOR_KEY, 70);
    QImage img = w.GetWidget()->grab().toImage();
    EXPECT_EQ(w.GetWidget()->mask(), mask);
    int checked = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // The comparison is exact: a pixel that differs from the key by one step in one
            // channel belongs to the window. The loop compares the region with the painted image
            // pixel by pixel, so a shift by a single row or column fails.
            bool key = QRgbToColorRef(img.pixel(x, y)) == SKIN_COLOR_KEY;
            ASSERT_EQ(mask.contains(QPoint(x, y)), !key) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 80 * 60);
    EXPECT_TRUE(mask.contains(QPoint(25, 25)));
    EXPECT_FALSE(mask.contains(QPoint(2, 2)));
    // 70 of 255 is about 0.275; the tolerance leaves room for rounding in the window system.
    EXPECT_NEAR(w.GetWidget()->windowOpacity(), 70 / 255.0, 0.01);
    // A new size cuts the shape again.
    w.MoveWindow(0, 0, 100, 60);
    ASSERT_TRUE(PumpUntil([&] { return !w.GetWidget()->mask().contains(QPoint(90, 30)); }));
}

class MemDcWnd : public CWnd {
public:
    void OnPaint() override {
        CPaintDC dc(this);
        // Declared after dc and therefore destroyed before it, so the copy into the window happens
        // while dc is still valid. Swapping the two declarations is not possible, and ending dc
        // early would lose the picture.
        CMemDC2 mem(&dc, RECT{10, 10, 50, 50});
        // Painted in the window's coordinates; only the rectangle reaches the window.
        mem.FillSolidRect(RECT{0, 0, 100, 100}, RGB(0, 128, 0));
        // The frame is 2 pixels wide and lies inside the rectangle: (10,10) and (11,11) are red,
        // while (12,12) already shows the green fill.
        DrawRect(&mem, RECT{10, 10, 50, 50}, RGB(255, 0, 0), 2);
        DrawLine(&mem, POINT{10, 30}, POINT{50, 30}, RGB(0, 0, 255), 1);
    }
};

TEST(MemoryDc, CopiesItsRectangleWhenDestroyed) {
    MemDcWnd w;
    ASSERT_TRUE(w.Create("m", WS_POPUP, RECT{0, 0, 60, 60}, nullptr));
    // Set before the grab, because white at (5,5) is the proof of clipping: the green fill starts
    // at (0,0) and would cover that point if it were not cut to the rectangle.
    w.SetBackgroundColor(RGB(255, 255, 255));
    QImage img = w.GetWidget()->grab().toImage();
    auto at = [&](int x, int y) { return QRgbToColorRef(img.pixel(x, y)); };
    EXPECT_EQ(at(5, 5), RGB(255, 255, 255));   // outside the memory DC
    EXPECT_EQ(at(10, 10), RGB(255, 0, 0));     // its frame
    EXPECT_EQ(at(11, 11), RGB(255, 0, 0));
    EXPECT_EQ(at(12, 12), RGB(0, 128, 0));
    EXPECT_EQ(at(25, 30), RGB(0, 0, 255));
    EXPECT_EQ(at(55, 55), RGB(255, 255, 255));
}

TEST(MacSlider, DefaultsAndVolumeClamp) {
    CWnd parent;
    ASSERT_TRUE(parent.Create("p", WS_POPUP, RECT{0, 0, 200, 40}, nullptr));
    CMacSliderCtrl s;
    ASSERT_TRUE(s.Create(WS_VISIBLE, RECT{0, 0, 200, 20}, &parent, 1151));
    EXPECT_EQ(s.GetRangeMin(), 1);
    EXPECT_EQ(s.GetRangeMax(), 100);
    EXPECT_EQ(s.GetPos(), 50);
    struct Case {
        int level;
        int shown;
    };
    for (Case c : {Case{0, 0}, Case{16384, 50}, Case{32768, 100}, Case{40000, 100},
                   Case{-5, 0}}) {
        // The level goes in on a scale of 0 to 32768 and comes back as a percentage: 16384 * 100 /
        // 32768 = 50. Levels beyond either end are clamped, so 40000 gives 100 and -5 gives 0, and
        // 0 is reported although the slider's range starts at 1.
        s.SetVolumn(c.level);
        EXPECT_EQ(s.GetVolumn(), c.shown) << c.level;
    }
    s.SetSliderID(477);
    // The control was created as 1151, so finding it under 477 shows that the parent's lookup
    // follows the new id.
    EXPECT_EQ(parent.GetDlgItem(477), &s);
    // It paints itself: the level bar is green where the meter reaches.
    s.SetVolumn(32768);
    // At full level the meter covers the whole bar, so a pixel near the left end on the middle row
    // must be green.
    QImage img = s.GetWidget()->grab().toImage();
    EXPECT_EQ(QRgbToColorRef(img.pixel(20, img.height() / 2)), RGB(0x2E, 0xCB, 0x79));
}

void CallTemplate(DialogTemplate& t) {
    t.width = 120;
    t.height = 40;
    t.Control(1061, CONTROL_BUTTON, "WW", RECT{0, 0, 100, 30});
}
// Registers the template during static initialisation, before main runs, so dialog 64069 is known
// by the time a test creates it.
DialogTemplateRegistrar g_callTemplate(64069, CallTemplate);

TEST(XPButton, PaintsItsFaceAndCaptionAlsoWhenTakingOverATemplateButton) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(64069, nullptr));
    CXPButton xp;
    // xp gets no Create call of its own: it takes over the button that the dialog built from the
    // template, and has to paint that one itself.
    ASSERT_TRUE(dlg.SubclassDlgItem(1061, &xp));
    xp.SetFaceColor(RGB(200, 230, 255));
    QImage img = xp.GetWidget()->grab().toImage();
    int face = 0, ink = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            COLORREF c = QRgbToColorRef(img.pixel(x, y));
            // Each comparison adds 0 or 1. The face colour has blue minus red = 255 - 200 = 55,
            // while any grey has 0, so the limit of 30 separates them.
            face += GetBValue(c) - GetRValue(c) > 30;  // bluish: the face, not a grey stock button
            // The face has a grey value of about 223, so only dark pixels such as those of the
            // caption fall below 80.
            ink += qGray(img.pixel(x, y)) < 80;
        }
    }
    // A third of the button's 3000 pixels, 1000, is enough; the rest may go to border, shading and
    // caption.
    EXPECT_GT(face, 100 * 30 / 3);  // its own face, not the stock button
    EXPECT_GT(ink, 10);             // and its caption
}

TEST(Label, ColoursAndFontFollowTheSetters) {
    CWnd parent;
    ASSERT_TRUE(parent.Create("p", WS_POPUP, RECT{0, 0, 200, 40}, nullptr));
    CLabel label;
    ASSERT_TRUE(label.Create("x", WS_VISIBLE, RECT{0, 0, 200, 40}, &parent, 5));
    // Each setter returns the label, which is what lets the calls be chained.
    label.SetText("status").SetTextColor(RGB(255, 0, 0)).SetFontBold(TRUE).SetFontSize(12);
    EXPECT_EQ(label.GetWindowTextString(), "status");
    EXPECT_EQ(label.GetTextColor(), RGB(255, 0, 0));
    QFont f = label.GetWidget()->font();
    EXPECT_TRUE(f.bold());
    // 12 * 96 / 72 = 16, as a point is 1/72 inch.
    EXPECT_EQ(f.pixelSize(), 16);  // 12 points at 96 dots per inch
    label.SetBkColor(RGB(0, 0, 255));
    QImage img = label.GetWidget()->grab().toImage();
    // Sampled in the top right corner to stay clear of the short text, so that the background
    // colour is what gets read.
    EXPECT_EQ(QRgbToColorRef(img.pixel(199, 1)), RGB(0, 0, 255));
}

}  // namespace
