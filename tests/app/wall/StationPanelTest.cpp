// The status panel of a relay-station cell: the status record read at its offsets, the
// panel's texts as a plain function, and the panel painted under the title bar.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstring>

#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "platform/CodePage.h"
#include "support/QtTestEnvironment.h"

namespace {

// Checks the relay-station panel in three stages: ReadStationStatus turns a raw status record into
// a StationPanelInput, BuildStationPanel turns that input into positioned, coloured texts, and a
// real cell paints the result. The first two stages run on plain values without a cell; the last
// opens a station through WallFixture and samples pixels. Records are filled through PutU32, which
// writes the low byte first, so the byte layout does not depend on the host.
void PutU32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

TEST(StationPanelStatus, FieldsAreReadAtTheirOffsets) {
    BYTE record[56] = {};
    // Four different bytes make a wrong byte order visible: they lie as 04 03 02 01 at offsets 8
    // to 11 and must read back as 0x01020304.
    PutU32(record + 8, 0x01020304);
    PutU32(record + 24, 77);
    PutU32(record + 36, 5);
    PutU32(record + 44, 9);
    record[50] = 2;
    record[48] = 0xEE;  // not a field of the panel
    StationPanelInput in;
    ReadStationStatus(record, sizeof(record), &in);
    EXPECT_TRUE(in.hasStatus);
    EXPECT_EQ(in.gatewayWord, 0x01020304u);
    EXPECT_EQ(in.stationWord, 77u);
    EXPECT_EQ(in.groupNumber, 5u);
    EXPECT_EQ(in.peerNumber, 9u);
    EXPECT_EQ(in.login, 2);
    // The record gives no place for these: they read 0.
    EXPECT_EQ(in.registration, 0);
    EXPECT_EQ(in.call, 0);
    EXPECT_EQ(in.stationIp, 0u);
    EXPECT_EQ(in.stationPort, 0u);
}

TEST(StationPanelStatus, ShortOrMissingRecordsReadZero) {
    BYTE record[56];
    // With 0xFF everywhere, a read past the given length would show up as a non-zero field. A
    // length of 44 still covers the word at 36 to 39.
    memset(record, 0xFF, sizeof(record));
    StationPanelInput in;
    ReadStationStatus(record, 44, &in);  // ends before the peer word and the login byte
    EXPECT_EQ(in.groupNumber, 0xFFFFFFFFu);
    EXPECT_EQ(in.peerNumber, 0u);
    EXPECT_EQ(in.login, 0);
    StationPanelInput none;
    // The length is a full record here, so the null pointer alone must lead to no status and zero
    // words.
    ReadStationStatus(nullptr, 56, &none);
    EXPECT_FALSE(none.hasStatus);
    EXPECT_EQ(none.gatewayWord, 0u);
}

struct PanelCase {
    const char* name;
    // Runs after the common defaults are filled in, so a case states just the fields it changes.
    std::function<void(StationPanelInput&)> set;
    const char* status;  // UTF-8
    const char* call;    // UTF-8
};
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class StationPanelTexts : public ::testing::TestWithParam<PanelCase> {};

TEST_P(StationPanelTexts, ValuesFollowTheRecord) {
    StationPanelInput in;
    in.hasStatus = true;
    in.relayAddress = "10.0.0.5";
    in.relayPort = 0x10000 + 7000;  // only the low 16 bits are the port
    in.gatewayWord = 8;
    in.stationWord = 24;
    in.loginTexts[0] = "failed";
    in.loginTexts[1] = "logging";
    in.loginTexts[2] = "in";
    in.login = 1;
    GetParam().set(in);
    const std::vector<StationPanelText> texts = BuildStationPanel(in, 200);
    // Fatal on a mismatch, because the checks below index up to 8. Index 0 is the login text; the
    // values checked lie at the even indexes 2 to 8.
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0].text, "logging");
    EXPECT_EQ(texts[0].x, 3);
    EXPECT_EQ(texts[0].y, 180);
    EXPECT_EQ(texts[0].colour, RGB(0, 255, 0));
    EXPECT_EQ(texts[1].text, AnsiLiteral("  网关:"));
    EXPECT_EQ(texts[1].colour, RGB(255, 255, 0));
    EXPECT_EQ(texts[2].text, "10.0.0.5:7000(8)");
    EXPECT_EQ(texts[2].x, 70);
    EXPECT_EQ(texts[2].colour, RGB(255, 255, 255));
    // The station's address and port were left at zero, and the word in brackets is stationWord,
    // 24.
    EXPECT_EQ(texts[4].text, "0.0.0.0:0(24)");
    EXPECT_EQ(texts[4].y, 50);
    // The table holds UTF-8, so the expected text goes through AnsiLiteral before it is compared
    // with the panel's text.
    EXPECT_EQ(texts[6].text, AnsiLiteral(GetParam().status));
    EXPECT_EQ(texts[6].y, 70);
    EXPECT_EQ(texts[8].text, AnsiLiteral(GetParam().call));
    EXPECT_EQ(texts[8].y, 90);
}

// With call at 2 the words decide the text: group 5 without a name falls back to its number, while
// peer 9 without a name gives an empty text.
const PanelCase kPanelCases[] = {
    {"NothingKnownIsUnregisteredAndIdle", [](StationPanelInput&) {}, "未注册", "空闲"},
    {"Registering", [](StationPanelInput& in) { in.registration = 1; }, "正在注册", "空闲"},
    {"Registered", [](StationPanelInput& in) { in.registration = 2; }, "已注册", "空闲"},
    {"RegistrationFailed", [](StationPanelInput& in) { in.registration = 3; }, "注册失败", "空闲"},
    {"RegistrationTimedOut", [](StationPanelInput& in) { in.registration = 4; }, "注册超时", "空闲"},
    {"Calling", [](StationPanelInput& in) { in.call = 1; }, "未注册", "正在呼叫..."},
    {"InACallWithoutWordsIsIdle", [](StationPanelInput& in) { in.call = 2; }, "未注册", "空闲"},
    {"GroupCallOutsideTheDirectory",
     [](StationPanelInput& in) { in.call = 2; in.groupNumber = 5; }, "未注册", "组呼:5"},
    {"GroupCallWithItsName",
     [](StationPanelInput& in) { in.call = 2; in.groupNumber = 5; in.groupName = "grp"; }, "未注册", "组呼:grp,5"},
    {"PeerCallWithItsName",
     [](StationPanelInput& in) { in.call = 2; in.peerNumber = 9; in.peerName = "radio"; }, "未注册", "个呼:radio,9"},
    {"PeerCallWithoutThePeerShowsNothing",
     [](StationPanelInput& in) { in.call = 2; in.peerNumber = 9; }, "未注册", ""},
};
// The case name becomes part of the test name, so it has to be unique and made of ASCII letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Cases, StationPanelTexts, ::testing::ValuesIn(kPanelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StationPanelBounds, LongServerTextsStayInTheTitleBound) {
    StationPanelInput in;
    in.relayAddress = std::string(400, 'a');
    in.call = 2;
    // A call state of 2 with a non-zero group is what brings the 600-character name into a text at
    // all.
    in.groupNumber = 1;
    in.groupName = std::string(600, 'g');
    for (const StationPanelText& t : BuildStationPanel(in, 100)) EXPECT_LE(t.text.size(), 254u);
}

// ---- painted ----------------------------------------------------------------------------

class StationPanelPaint : public ::testing::Test {
protected:
    QImage Grab(VideoLayoutWindow* cell) {
        cell->Invalidate();
        // Lets the repaint and other queued messages run before the widget is captured.
        PumpFor(30);
        return cell->GetWidget()->grab().toImage();
    }
    WallFixture f;
};

TEST_F(StationPanelPaint, PanelIsBlackUnderTheTitleBar) {
    VideoLayoutManager* screen = f.AddScreen(1, 1);
    ASSERT_NE(screen, nullptr);
    tag_VTDU_ADDRESS relay{};
    relay.ID = 12;
    memset(relay.Address[0], '9', sizeof(relay.Address[0]));  // a full slot without terminator
    relay.Port = 7000;
    f.session.AddVtduServer(&relay);
    // The leading 12 equals the relay's ID, which ties station 900 to the server added just
    // before.
    f.session.AddDevice(12, 900, 0, 0, 16, 0, 0.0, 0.0, 0, 0, "station", 1);
    ASSERT_TRUE(screen->OpenRelayStation(900, 0, false));
    VideoLayoutWindow* cell = screen->GetCell(0);
    const QImage image = Grab(cell);
    ASSERT_FALSE(image.isNull());
    // The bar keeps its colour at the right end, the panel below it is black.
    EXPECT_EQ(image.pixelColor(image.width() - 5, 10), QColor(52, 52, 52));
    // Five pixels from the right edge keeps the sample away from the texts, which start near the
    // left.
    EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() / 2), QColor(0, 0, 0));
    // The unterminated address slot must not let the title run past its bound.
    EXPECT_LE(cell->GetTitleText().size(), 254u);
}

}  // namespace
