// The demo's management server: the fake management server of the tests run as a program.
// It serves the sample directory to the demo accounts (any password), answers every open
// request of a camera channel with the address of the relay that carries the demo streams
// (stream id = channel id), and runs the fake relay station that the sample's relay station
// stands for. The demo accounts ("demo", "demo2") reach each other through it as through the
// live server (forwarding, presence). It also serves the meeting-control side (DemoMeeting): the management server
// lists the room "Demo meeting", whose simulated members show their test patterns through the
// same relay.
//
//   nuvro-demo-server --directory FILE --relay-port N --port-file FILE [--script FILE]
//
// The script is the meeting's timetable (meeting-script.txt, DemoScript.h).
//
// It writes "<management port> <relay station port> <meeting port>" into the port file once
// it listens and runs until SIGTERM or SIGINT.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "peers/CmsWire.h"
#include "peers/FakeCmsServer.h"
#include "peers/FakeRelayStation.h"
#include "peers/demo/DemoDirectory.h"
#include "peers/demo/DemoCalls.h"
#include "peers/demo/DemoMeeting.h"
#include "peers/demo/DemoWire.h"

using cmswire::Buf;

namespace {

// The demo accounts: "demo", and "demo2" for the second terminal of a pair. Each logs in as
// the terminal id of its user in the directory and shows online to the others only while it
// is logged in.
const char* const kAccounts[] = {"demo", "demo2"};

bool IsDemoAccount(const std::string& account) {
    for (const char* a : kAccounts) {
        if (account == a) return true;
    }
    return false;
}
// The relay that carries the demo streams, as the terminal's own relay and the cameras' relay.
constexpr uint32_t kRelayId = demowire::kRelayId;
// The server entry of the relay station.
constexpr uint32_t kStationServerId = 90;
// Device kinds and channel types of the directory.
constexpr uint8_t kKindCamera = 1, kKindRadio = 2, kKindStation = 16;
constexpr uint8_t kChannelCamera = 2, kTypeTalkGroup = 16;
// Commands.
constexpr uint32_t kUserOnline = 80001, kVtduInfo = 80013, kOpenChannel = 80014,
                   kOpenReply = 80015, kOpenFailed = 80016, kDeviceList = 80047,
                   kChannelList = 80048, kDeviceLinks = 80065, kVtduList = 80069,
                   kDepartments = 80074, kUserList = 82003, kUserListEnd = 82004,
                   kGroups = 82005, kRelay = 80011;
constexpr uint32_t kRelayInvite = 12;

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

std::vector<uint8_t> CountedList(const std::vector<const DemoEntry*>& entries) {
    Buf b;
    b.U32(static_cast<uint32_t>(entries.size()));
    for (const DemoEntry* e : entries) {
        b.U32(e->id).U32(e->parent).U32(0).U32(0).U32(static_cast<uint32_t>(e->name.size())).Str(e->name);
    }
    return b.b;
}

// The 48-byte device head and its name.
void Device(Buf* b, uint32_t vtdu, uint32_t id, uint32_t department, uint8_t kind, const std::string& name) {
    b->U32(vtdu).U32(id).U32(department).U32(0).F64(0).F64(0).U32(0).U32(0).U8(0).U8(1);
    b->U8(static_cast<uint8_t>(name.size())).U8(kind).U32(0).Str(name);
}

// The 40-byte channel head and its name.
void Channel(Buf* b, uint32_t id, uint32_t device, uint8_t number, uint8_t type, const std::string& name) {
    b->U32(id).U32(device).F64(0).F64(0).U32(0).U32(0).U32(0);
    b->U8(number).U8(kChannelCamera).U8(type).U8(static_cast<uint8_t>(name.size())).Str(name);
}

// The rights bit of an audio broadcast.
constexpr uint32_t kBroadcastRight = 1u << 26;

cmswire::User WireUser(const DemoEntry& e, uint32_t terminalId, uint32_t rights = 0) {
    cmswire::User u;
    u.terminalId = terminalId;
    u.userId = e.id;
    u.groupId = e.parent;
    u.account = e.account;
    u.name = e.name;
    u.ip = 0x7F000001;
    u.userType = 1;
    u.rights = rights;
    return u;
}

// The login of one demo account (its user entry in the directory); broadcasters: the
// accounts whose online notice carries the broadcast right.
void ScriptLogin(FakeCmsServer* server, const DemoDirectory& dir, const DemoEntry& own, uint16_t relayPort,
                 uint16_t stationPort, const std::set<std::string>& broadcasters) {
    cmswire::LoginReply reply;
    reply.userId = own.id;
    reply.terminalId = own.value;
    reply.name = own.name;
    reply.systemName = "NUVRO demo";
    // One camera with its stream key, for the operator's own picture in calls and meetings.
    reply.videoChannels = 1;
    reply.keys[0][0] = demowire::OperatorStreamKey(own.value);
    server->SetLoginReply(own.account, own.value, cmswire::BuildLoginReply(reply));
    server->SetPresenceRecord(own.account, cmswire::UserFull(WireUser(own, own.value)));
    auto after = [&](uint32_t cmd, std::vector<uint8_t> payload) {
        server->AddFrameAfterLogin(own.account, cmd, 0, std::move(payload));
    };

    Buf own2;
    demowire::VtduInfo(&own2, kRelayId, relayPort);
    demowire::VtduInfo(&own2, kRelayId, relayPort);
    after(kVtduInfo, own2.b);
    Buf servers;
    servers.U32(1);
    demowire::VtduAddress(&servers, kStationServerId, stationPort);
    after(kVtduList, servers.b);

    after(kDepartments, CountedList(dir.Of("department")));
    Buf devices;
    const auto cams = dir.Of("device"), stations = dir.Of("station"), radios = dir.Of("radio");
    devices.U32(static_cast<uint32_t>(cams.size() + stations.size() + radios.size()));
    for (const DemoEntry* e : cams) Device(&devices, kRelayId, e->id, e->parent, kKindCamera, e->name);
    for (const DemoEntry* e : stations) Device(&devices, kStationServerId, e->id, e->parent, kKindStation, e->name);
    for (const DemoEntry* e : radios) Device(&devices, 0, e->id, e->value, kKindRadio, e->name);
    after(kDeviceList, devices.b);

    Buf channels;
    const auto cameras = dir.Of("camera"), groups = dir.Of("talkgroup");
    channels.U32(static_cast<uint32_t>(cameras.size() + groups.size()));
    for (const DemoEntry* e : cameras) Channel(&channels, e->id, e->parent, static_cast<uint8_t>(e->value), 0, e->name);
    for (const DemoEntry* e : groups) Channel(&channels, e->id, e->parent, 0, kTypeTalkGroup, e->name);
    after(kChannelList, channels.b);

    Buf links;
    links.U32(static_cast<uint32_t>(radios.size()));
    for (const DemoEntry* e : radios) links.U32(e->parent).U32(e->id);
    after(kDeviceLinks, links.b);

    after(kGroups, CountedList(dir.Of("usergroup")));
    Buf users;
    const auto people = dir.Of("user");
    users.U32(static_cast<uint32_t>(people.size()));
    for (const DemoEntry* e : people) users.Bytes(cmswire::UserFull(WireUser(*e, 0)).data(), 112);
    after(kUserList, users.b);
    after(kUserListEnd, {});
    for (const DemoEntry* e : people) {
        if (e->value != 0 && !IsDemoAccount(e->account)) {
            const uint32_t rights = broadcasters.count(e->account) ? kBroadcastRight : 0;
            after(kUserOnline, cmswire::UserFull(WireUser(*e, e->value, rights)));
        }
    }
}

// The answer to {u8 stream, u32 channelId, u8 flag}: the channel's delivery from the relay.
void AnswerOpen(FakeCmsServer* server, size_t session, const DemoDirectory& dir, uint16_t relayPort,
                const std::vector<uint8_t>& request, uint32_t* answers) {
    if (request.size() < 6) return;
    const uint32_t channelId = cmswire::Get32(&request[1]);
    const DemoEntry* camera = dir.Find("camera", channelId);
    if (!camera) {
        server->SendFrame(session, kOpenFailed, 0, Buf().U32(channelId).U32(1).b);
        return;
    }
    Buf a;
    a.U32(++*answers).U32(camera->parent).U32(camera->value).U32(channelId).U32(channelId);
    a.Zeros(16).U32(0);
    demowire::VtduAddress(&a, kRelayId, relayPort);
    demowire::VtduAddress(&a, kRelayId, relayPort);
    a.Zeros(5).U8(1).Zeros(2);  // DirectOnly 1: straight from the relay
    server->SendFrame(session, kOpenReply, 0, a.b);
    printf("demo server: channel %u (%s) opened\n", channelId, camera->name.c_str());
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string directory, portFile, script;
    int relayPort = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--directory")) directory = argv[i + 1];
        else if (!strcmp(argv[i], "--relay-port")) relayPort = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--port-file")) portFile = argv[i + 1];
        else if (!strcmp(argv[i], "--script")) script = argv[i + 1];
    }
    if (directory.empty() || portFile.empty() || relayPort <= 0 || relayPort > 65535) {
        fprintf(stderr, "usage: %s --directory FILE --relay-port N --port-file FILE [--script FILE]\n", argv[0]);
        return 2;
    }
    DemoDirectory dir;
    std::string error;
    if (!LoadDemoDirectory(directory, &dir, &error)) {
        fprintf(stderr, "demo server: %s\n", error.c_str());
        return 1;
    }
    std::vector<DemoStep> steps;
    if (!script.empty() && !LoadDemoScript(script, dir.Of("member").size(), &steps, &error)) {
        fprintf(stderr, "demo server: %s\n", error.c_str());
        return 1;
    }
    // The room's steps go to the meeting, those of the users outside it to DemoCalls.
    std::vector<DemoStep> roomSteps, loginSteps;
    std::set<std::string> broadcasters;
    for (DemoStep& step : steps) {
        if (step.action == DemoAction::Broadcast) broadcasters.insert(step.account);
        (step.afterLogin ? loginSteps : roomSteps).push_back(std::move(step));
    }
    if (!DemoCalls::Check(dir, loginSteps, &error)) {
        fprintf(stderr, "demo server: %s: %s\n", script.c_str(), error.c_str());
        return 1;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    signal(SIGPIPE, SIG_IGN);

    FakeRelayStation station;
    FakeCmsServer server;
    DemoMeeting meeting;
    if (!station.Start() || !server.Start() || !meeting.Start(dir, static_cast<uint16_t>(relayPort))) {
        fprintf(stderr, "demo server: cannot listen on loopback\n");
        return 1;
    }
    server.SetMeetingListAnswer(1, meeting.RoomRecord());
    meeting.SetScript(std::move(roomSteps));
    DemoCalls calls(&server, &dir, static_cast<uint16_t>(relayPort), std::move(loginSteps));
    // Like a live server, keep the logged-in terminal's link up while the operator looks on.
    server.SetKeepAliveAnswers(true);
    // Like the live server, the two operators of a pair reach each other through it.
    server.SetForwarding(true);
    for (const char* account : kAccounts) {
        const DemoEntry* own = nullptr;
        for (const DemoEntry* e : dir.Of("user")) {
            if (e->account == account && e->value != 0) own = e;
        }
        if (own == nullptr) {
            fprintf(stderr, "demo server: the directory has no user with the account %s\n", account);
            return 1;
        }
        ScriptLogin(&server, dir, *own, static_cast<uint16_t>(relayPort), station.GetPort(), broadcasters);
    }
    if (FILE* f = fopen(portFile.c_str(), "w")) {
        fprintf(f, "%u %u %u\n", server.GetPort(), station.GetPort(), meeting.GetPort());
        fclose(f);
    } else {
        fprintf(stderr, "demo server: cannot write %s\n", portFile.c_str());
        return 1;
    }
    printf("demo server: management server on 127.0.0.1:%u, relay station on 127.0.0.1:%u, meeting server on "
           "127.0.0.1:%u\n",
           server.GetPort(), station.GetPort(), meeting.GetPort());
    fflush(stdout);

    std::map<size_t, size_t> seen;  // frames handled per session
    uint32_t answers = 0;
    size_t stationLogins = 0;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (size_t s = 0; s < server.GetSessionCount(); ++s) {
            const std::vector<PeerFrame> frames = server.GetFrames(s);
            for (size_t i = seen[s]; i < frames.size(); ++i) {
                const PeerFrame& f = frames[i];
                if (f.cmd == kOpenChannel) {
                    AnswerOpen(&server, s, dir, static_cast<uint16_t>(relayPort), f.payload, &answers);
                }
                // A meeting invitation between the operators of a pair, forwarded by the server.
                if (f.cmd == kRelay && f.payload.size() >= 4 && cmswire::Get32(f.payload.data()) == kRelayInvite) {
                    printf("demo server: a meeting invitation to terminal %u\n", f.peer);
                    fflush(stdout);
                }
            }
            seen[s] = frames.size();
        }
        meeting.Step();
        calls.Step();
        // The fake station answers logins by itself; the log tells that one came.
        while (stationLogins < station.GetSessionCount() && !station.GetLogin(stationLogins).empty()) {
            printf("demo server: relay station login %zu\n", ++stationLogins);
            fflush(stdout);
        }
    }
    meeting.Stop();
    server.Stop();
    station.Stop();
    return 0;
}
