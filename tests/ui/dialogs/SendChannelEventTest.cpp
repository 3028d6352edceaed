// The event report dialog against a recording host: its request for the event types, the
// combo filled from the server's answer, the board's place, the picture saved as JPEG beside
// the snapshot and the job handed to the uploader.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/NuvroMessages.h"
#include "media/upload/JpgUploadRecords.h"
#include "platform/CodePage.h"
#include "platform/window/ListControls.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogSendChannelEvent.h"
#include "ui/dialogs/NoticeRecorder.h"

namespace {

// Stands in for the program behind the dialog: it counts the requests for types and keeps the
// reports, so a test can see what the dialog asked for and handed over.
class RecordingEventHost : public IChannelEventHost {
public:
    void RequestEventTypes() override { ++requests; }
    uint32_t GetOwnUserId() override { return 4711; }
    // The job is copied because the pointer need not stay valid after the call.
    void SendJPG(const tag_JPG_UPLOAD_JOB* job) override { jobs.push_back(*job); }
    int requests = 0;
    std::vector<tag_JPG_UPLOAD_JOB> jobs;
};

// Builds an answer in the layout that SetEventTypes reads: a 32-bit count, then for each entry a
// 32-bit id, one length byte and the name without a terminator. One entry {7, "abcd"} takes 4 + 4
// + 1 + 4 = 13 bytes.
std::vector<uint8_t> TypeList(std::vector<std::pair<uint32_t, std::string>> entries) {
    std::vector<uint8_t> b;
    auto put32 = [&b](uint32_t v) {
        // The low byte goes first, so 9 becomes 9, 0, 0, 0.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<uint32_t>(entries.size()));
    for (const auto& [id, name] : entries) {
        put32(id);
        // The length counts bytes, not characters, and has to fit in one byte, so a name may have
        // at most 255 bytes.
        b.push_back(static_cast<uint8_t>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
    }
    return b;
}

class SendChannelEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("NUVRO_TEST_TMP");
        // Each test works in a folder named after it, so tests do not see each other's pictures.
        dir = std::filesystem::path(tmp ? tmp : "/tmp") /
              ("event-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left behind.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        dialog = std::make_unique<CDialogSendChannelEvent>(&host, &owner);
        ASSERT_TRUE(dialog->Create(IDD_SEND_CHANNEL_EVENT, &owner));
    }
    void TearDown() override {
        if (dialog) dialog->DestroyWindow();
        std::filesystem::remove_all(dir);
    }
    // A 24-bit BMP snapshot of one colour.
    std::string Snapshot(const char* name) {
        QImage image(64, 48, QImage::Format_RGB888);
        image.fill(QColor(200, 30, 40));
        const std::string path = (dir / name).string();
        // A fatal assertion cannot be used in a function that returns a value, so a failed save is
        // only recorded here.
        EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
        return path;
    }
    CComboBox* Types() { return dynamic_cast<CComboBox*>(dialog->GetDlgItem(IDC_CHANNEL_EVENT_TYPE)); }
    void SetTypes(const std::vector<uint8_t>& b) { dialog->SetEventTypes(b.data(), static_cast<int>(b.size())); }

    NoticeRecorder owner{1200, 900};
    RecordingEventHost host;
    // Declared after owner and host, so it is destroyed before the two objects it was given
    // pointers to.
    std::unique_ptr<CDialogSendChannelEvent> dialog;
    std::filesystem::path dir;
};

TEST_F(SendChannelEventTest, AsksForTypesOnceAndPlacesTheBoardBelowTheFields) {
    // Creating the dialog in SetUp is enough to send the request; it is not shown yet.
    EXPECT_EQ(host.requests, 1);
    ASSERT_NE(dialog->GetBoard(), nullptr);
    CWnd* board = dialog->GetBoard()->GetWindow();
    dialog->ShowWindow(SW_SHOW);
    RECT client{};
    dialog->GetClientRect(&client);
    ASSERT_TRUE(PumpUntil([&] { return board->IsWindowVisible() != FALSE; }));
    RECT r{};
    board->GetWindowRect(&r);
    dialog->ScreenToClient(&r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 40);
    // The board keeps 5 pixels free on both sides, hence 10 off the width. Below, 40 for the
    // fields and 4 at the bottom make the 44 off the height.
    EXPECT_EQ(r.right - r.left, client.right - 10);
    EXPECT_EQ(r.bottom - r.top, client.bottom - 44);
}

TEST_F(SendChannelEventTest, EachAnswerReplacesTheList) {
    SetTypes(TypeList({{7, "abcd"}, {9, "火警"}}));
    ASSERT_EQ(Types()->GetCount(), 2);
    // Filling the list also selects its first entry.
    EXPECT_EQ(Types()->GetCurSel(), 0);
    // The item data holds the server's id, not the position: entry 1 carries 9.
    EXPECT_EQ(Types()->GetItemData(1), 9u);
    std::string text;
    Types()->GetLBText(1, text);
    EXPECT_EQ(text, Utf8ToAnsiString("火警"));
    SetTypes(TypeList({{3, "x"}}));
    ASSERT_EQ(Types()->GetCount(), 1);
    EXPECT_EQ(Types()->GetItemData(0), 3u);
    // A count of 0 and a bare count are no answer: the list stays.
    SetTypes(TypeList({}));
    // Announces five entries but ends right after the four bytes of the count.
    const std::vector<uint8_t> bare = {5, 0, 0, 0};
    SetTypes(bare);
    EXPECT_EQ(Types()->GetCount(), 1);
}

TEST_F(SendChannelEventTest, SendSavesAJpegAndHandsOverTheReport) {
    SetTypes(TypeList({{7, "abcd"}, {9, "fire"}}));
    // Choosing the second entry makes the expected type 9 differ from both its index 1 and the
    // first entry's id 7.
    Types()->SetCurSel(1);
    const std::string bmp = Snapshot("channel_12_1.bmp");
    dialog->SetSnapshot(12, bmp.c_str());
    // Nothing in this test shows the dialog, so SetSnapshot must have done it.
    EXPECT_TRUE(dialog->IsWindowVisible());
    const std::string jpg = (dir / "channel_12_1.jpg").string();
    // The path is known before anything is sent: the snapshot's own name with the extension
    // changed to jpg.
    EXPECT_EQ(dialog->GetPicturePath(), jpg);
    dialog->GetDlgItem(IDC_CHANNEL_EVENT_LOCATION)->SetWindowText(Utf8ToAnsiString("北门").c_str());
    dialog->GetDlgItem(IDC_CHANNEL_EVENT_DESCRIPTION)->SetWindowText("smoke");
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHANNEL_EVENT_SEND, BN_CLICKED), 0);
    ASSERT_EQ(host.jobs.size(), 1u);
    const tag_JPG_UPLOAD_JOB& job = host.jobs[0];
    EXPECT_EQ(job.UserID, 4711u);
    EXPECT_EQ(job.SourceID, 12u);
    EXPECT_EQ(job.EventType, 9u);
    // The field was filled with text in the ANSI code page, yet the job must hold UTF-8, so the
    // dialog converts on the way out.
    EXPECT_STREQ(job.Location, "北门");
    EXPECT_STREQ(job.Description, "smoke");
    EXPECT_STREQ(job.FilePath, jpg.c_str());
    EXPECT_LE(DateTimeToTime64(&job.EventTime), DateTimeToTime64(&job.UploadTime));
    EXPECT_GE(DateTimeToTime64(&job.UploadTime), before - 1);
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(jpg), "JPEG"));
    EXPECT_EQ(saved.width(), 64);
    EXPECT_EQ(saved.height(), 48);
    // The dialog stays open for another report.
    EXPECT_TRUE(dialog->IsWindowVisible());
}

TEST_F(SendChannelEventTest, WithoutTypesTheReportCarriesNoType) {
    const std::string bmp = Snapshot("a.bmp");
    dialog->SetSnapshot(3, bmp.c_str());
    dialog->Send();
    ASSERT_EQ(host.jobs.size(), 1u);
    // With an empty combo there is no id to send, and the job carries all bits set instead.
    EXPECT_EQ(host.jobs[0].EventType, 0xFFFFFFFFu);
}

TEST_F(SendChannelEventTest, NothingIsSentWithoutAPicture) {
    dialog->Send();  // no snapshot yet
    dialog->SetSnapshot(3, (dir / "missing.bmp").string().c_str());
    // The board shows nothing it could save under a folder that is not there.
    std::filesystem::remove_all(dir);
    dialog->Send();
    EXPECT_TRUE(host.jobs.empty());
}

TEST_F(SendChannelEventTest, DestroyReleasesTheBoardAndCancelReports27) {
    dialog->OnCancel();
    ASSERT_TRUE(PumpUntil([&] { return owner.notices.size() == 1; }));
    EXPECT_EQ(owner.notices[0], (std::pair<WPARAM, LPARAM>{DLGCODE_SEND_CHANNEL_EVENT, 0}));
    dialog->DestroyWindow();
    EXPECT_EQ(dialog->GetBoard(), nullptr);
    // Only the window is gone, the object still lives, so Send must cope without a board. TearDown
    // then calls DestroyWindow a second time.
    dialog->Send();
    EXPECT_TRUE(host.jobs.empty());
}

}  // namespace
