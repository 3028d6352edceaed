#pragma once
// Recording channel kinds for the manager's tests, put into the kind table for one scope:
// every call the manager makes on a channel goes into a log that outlives the channels. The
// local kind links to a meeting channel under a lock, as the local capture channel does, and
// can run a capture thread that hands frames to its meeting channel; the meeting kind can
// run a thread that asks the manager for local key frames, as the meeting channel's receive
// thread does.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/channels/AVChannelKinds.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CMyAVChannelBase.h"

struct KindKey {
    DWORD type = 0;
    DWORD owner = 0;
    DWORD number = 0;
    bool operator==(const KindKey&) const = default;
};

struct KindLog {
    std::mutex lock;  // the threads of the kinds write too
    std::vector<std::string> calls;
    std::map<DWORD, bool> initFails;  // type -> Init answers false
    std::atomic<int> framesSent{0};
    std::atomic<int> keyFrameAsks{0};
    bool captureThreads = false;  // local channels run a capture thread
    bool meetingThreads = false;  // meeting channels run a key-frame thread

    void Add(std::string s) {
        std::lock_guard<std::mutex> l(lock);
        calls.push_back(std::move(s));
    }
    int Count(const std::string& s) {
        std::lock_guard<std::mutex> l(lock);
        int n = 0;
        for (const std::string& c : calls) n += c == s;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> l(lock);
        calls.clear();
    }
};

inline KindLog* g_kindLog = nullptr;

class RecordingKind : public CMyAVChannelBase {
public:
    RecordingKind(CAVManager* manager, DWORD type) : CMyAVChannelBase(manager), m_type(type) {}

    std::string Name() const {
        return std::to_string(m_type) + "/" + std::to_string(m_owner) + "/" +
               std::to_string(m_number);
    }
    bool Init(DWORD, DWORD ownerId, DWORD number, IVideoMCUManager*, HWND, const void*, int,
              IAVChannelBaseEvent* event) override {
        m_owner = m_type == AV_CHANNEL_MY ? 0 : ownerId;
        m_number = number;
        SetEvent(event);
        g_kindLog->Add("Init " + Name());
        return !g_kindLog->initFails[m_type];
    }
    void Close() override {
        g_kindLog->Add("Close " + Name());
        StopThreads();
        CMyAVChannelBase::Close();
        delete this;
    }
    void SetVideoWindow(HWND h) override { g_kindLog->Add("Video " + Name() + " " + std::to_string(h)); }
    void SetNotifyWindow(HWND h) override {
        CMyAVChannelBase::SetNotifyWindow(h);
        g_kindLog->Add("Notify " + Name() + " " + std::to_string(h));
    }
    void SetEvent(IAVChannelBaseEvent* e) override {
        CMyAVChannelBase::SetEvent(e);
        m_event = e;
    }
    DWORD GetChannelType() override { return m_type; }
    DWORD GetOwnerID() override { return m_owner; }
    DWORD GetChannelNumber() override { return m_number; }
    void SetMeetingMute(bool on) override { g_kindLog->Add("MeetingMute " + Name() + " " + std::to_string(on)); }
    void SetReceiveVideoData(bool on) override {
        g_kindLog->Add("ReceiveVideo " + Name() + " " + std::to_string(on));
    }
    void RequestKeyFrame() override {
        g_kindLog->keyFrameAsks++;
        if (!g_kindLog->meetingThreads) g_kindLog->Add("KeyFrame " + Name());
    }
    void PTZControl(DWORD cmd, DWORD param) override {
        g_kindLog->Add("PTZ " + Name() + " " + std::to_string(cmd) + " " + std::to_string(param));
    }

    IAVChannelBaseEvent* m_event = nullptr;

protected:
    virtual void StopThreads() {}

    DWORD m_type;
    DWORD m_owner = 0;
    DWORD m_number = 0;
};

// A meeting stream: frames handed to it touch its memory, so a frame after its Close is a
// use after free under ASan.
class RecordingMeeting : public RecordingKind {
public:
    explicit RecordingMeeting(CAVManager* manager) : RecordingKind(manager, AV_CHANNEL_MEETING) {}
    bool Init(DWORD mode, DWORD ownerId, DWORD number, IVideoMCUManager* relay, HWND w,
              const void* info, int size, IAVChannelBaseEvent* event) override {
        const bool ok = RecordingKind::Init(mode, ownerId, number, relay, w, info, size, event);
        if (ok && g_kindLog->meetingThreads) {
            m_thread = std::thread([this] {
                while (!m_stop.load()) {
                    GetManager()->RequestLocalKeyFrame(m_number);
                    std::this_thread::yield();
                }
            });
        }
        return ok;
    }
    void SendVideoFrame() {
        m_frames.push_back(static_cast<BYTE>(m_frames.size()));
        if (m_frames.size() > 64) m_frames.clear();
        g_kindLog->framesSent++;
    }

private:
    void StopThreads() override {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    std::vector<BYTE> m_frames;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class RecordingLocal : public RecordingKind, public ILocalChannelLink {
public:
    explicit RecordingLocal(CAVManager* manager) : RecordingKind(manager, AV_CHANNEL_MY) {}
    bool Init(DWORD mode, DWORD ownerId, DWORD number, IVideoMCUManager* relay, HWND w,
              const void* info, int size, IAVChannelBaseEvent* event) override {
        const bool ok = RecordingKind::Init(mode, ownerId, number, relay, w, info, size, event);
        if (ok && g_kindLog->captureThreads) {
            m_thread = std::thread([this] {
                while (!m_stop.load()) {
                    {
                        std::lock_guard<std::mutex> l(m_meetingLock);
                        if (m_meeting) m_meeting->SendVideoFrame();
                    }
                    std::this_thread::yield();
                }
            });
        }
        return ok;
    }
    void SetMeetingChannel(IAVChannelBase* meeting) override {
        std::lock_guard<std::mutex> l(m_meetingLock);
        m_meeting = dynamic_cast<RecordingMeeting*>(meeting);
        g_kindLog->Add("Link " + Name() + " " +
                       (m_meeting ? static_cast<RecordingKind*>(m_meeting)->Name() : "-"));
    }
    IAVChannelBase* GetMeetingChannel() override {
        std::lock_guard<std::mutex> l(m_meetingLock);
        return m_meeting;
    }

private:
    void StopThreads() override {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    std::mutex m_meetingLock;
    RecordingMeeting* m_meeting = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Puts the recording kinds into the rows of 1, 3, 2 and 5 (8 and 7 stay empty) for one
// scope.
class RecordingKindsScope {
public:
    RecordingKindsScope() {
        g_kindLog = &log;
        m_previous[1] = SetAVChannelConstructor(1, &MakeDevice);
        m_previous[3] = SetAVChannelConstructor(3, &MakeUser);
        m_previous[2] = SetAVChannelConstructor(2, &MakeLocal);
        m_previous[5] = SetAVChannelConstructor(5, &MakeMeeting);
    }
    ~RecordingKindsScope() {
        for (auto& [t, c] : m_previous) SetAVChannelConstructor(t, c);
        g_kindLog = nullptr;
    }
    KindLog log;

private:
    static IAVChannelBase* MakeDevice(CAVManager* m) { return new RecordingKind(m, 1); }
    static IAVChannelBase* MakeUser(CAVManager* m) { return new RecordingKind(m, 3); }
    static IAVChannelBase* MakeLocal(CAVManager* m) { return new RecordingLocal(m); }
    static IAVChannelBase* MakeMeeting(CAVManager* m) { return new RecordingMeeting(m); }

    std::map<DWORD, AVChannelConstructor> m_previous;
};
