/*
 * Prepares an event report without its dialog: decodes the server's type list, derives the picture
 * path and fills the fixed-size upload record. The functions share no state, and
 * BuildChannelEventJob copies the picture path as given, so a caller that wants the "jpg" name
 * derives it first.
 */
#include "ui/dialogs/ChannelEventReport.h"

#include <cstring>

#include "app/layers/CNUVROMonitor.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"

namespace {

constexpr size_t kEntryHead = 5;  // u32 id, u8 n
constexpr uint8_t kMaxNameBytes = 127;

}  // namespace

std::vector<tag_EVENT_TYPE> ParseEventTypes(const uint8_t* data, size_t length) {
    std::vector<tag_EVENT_TYPE> types;
    if (data == nullptr || length <= 4) {
        return types;
    }
    const uint32_t count = GetU32LE(data);
    size_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        // `at` never passes `length`, so the unsigned difference cannot wrap, and a count larger
        // than the payload just ends here.
        if (length - at < kEntryHead) {
            break;
        }
        const uint32_t id = GetU32LE(data + at);
        const uint8_t n = data[at + 4];
        // With `at` 4 and `length` 12, three bytes remain for the name: n = 3 is taken, n = 4 ends
        // the list.
        if (n > kMaxNameBytes || length - at - kEntryHead < n) {
            break;
        }
        const char* name = reinterpret_cast<const char*>(data + at + kEntryHead);
        types.push_back({id, Utf8ToAnsiString(std::string_view(name, n))});
        at += kEntryHead + n;
    }
    return types;
}

std::string ChannelEventPicturePath(const std::string& snapshotPath) {
    const size_t slash = snapshotPath.find_last_of('/');
    const size_t dot = snapshotPath.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return snapshotPath;
    }
    return snapshotPath.substr(0, dot + 1) + "jpg";
}

bool BuildChannelEventJob(const tag_CHANNEL_EVENT_INPUT& in, tag_JPG_UPLOAD_JOB* job) {
    // The zeroing also supplies the path's terminator, since the memcpy below copies none; that is
    // why a path as long as the field is refused.
    std::memset(job, 0, sizeof(*job));
    if (in.picturePath.empty() || in.picturePath.size() >= sizeof(job->FilePath)) {
        return false;
    }
    std::memcpy(job->FilePath, in.picturePath.data(), in.picturePath.size());
    job->UserID = in.userId;
    job->SourceID = in.sourceId;
    job->EventType = in.eventType;
    const std::string location = MonitorCutAnsi(in.locationAnsi, CHANNEL_EVENT_TEXT_MAX);
    const std::string description = MonitorCutAnsi(in.descriptionAnsi, CHANNEL_EVENT_TEXT_MAX);
    // One byte of each field stays for the NUL.
    AnsiToUtf8Bytes(location.data(), location.size(), job->Location, sizeof(job->Location) - 1);
    AnsiToUtf8Bytes(description.data(), description.size(), job->Description, sizeof(job->Description) - 1);
    Time64ToDateTime(&job->EventTime, in.eventTime);
    Time64ToDateTime(&job->UploadTime, in.uploadTime);
    return true;
}
