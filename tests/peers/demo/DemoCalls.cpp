/*
 * Plays a timed list of calls and broadcasts into each session logged in as the called account,
 * and reacts to what the operator sends back. The main loop calls Step repeatedly: it notes new
 * logins, plays the steps and repeat calls now due, then has Read go through the new frames. Play
 * and Read both begin their payloads with Relay and send them under the user's terminal id.
 * Progress is kept per session in m_operators, so two sessions run the same list independently,
 * each from its own login.
 */
#include "peers/demo/DemoCalls.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "peers/CmsWire.h"
#include "peers/demo/DemoWire.h"

namespace {

constexpr uint32_t kCmdRelay = 80011;
constexpr uint32_t kRequest = 1, kAccept = 2, kReject = 3, kBusy = 4, kConnect = 5, kHangup = 6, kAudioBroadcast = 10,
                   kBannerTable = 11;
constexpr uint8_t kVideo = 2;
// The account field ends at byte 32, inside this length, so Step reads it without a further check.
// A session with a shorter packet is passed over and looked at again on the next pass.
constexpr size_t kLoginPacket = 52;
// The steps go to the first demo account only: the second of a pair stays free for the
// pair's own calls and invitations.
constexpr char kCalledAccount[] = "demo";
constexpr size_t kBannerText = 255;
constexpr int kBannerSeconds = 120;  // the banner shows for two minutes
constexpr auto kRetryAfter = std::chrono::seconds(30);
constexpr int kMaxBusyAnswers = 10;

// A relay payload: {u32 relay, u8 call type}, then its data.
cmswire::Buf Relay(uint32_t relay) {
    cmswire::Buf b;
    b.U32(relay).U8(kVideo);
    return b;
}

// Appends 8 bytes of local time: the year in two, then six single bytes down to the weekday.
// tm_mon counts from 0, so January goes out as 1; the weekday is sent unchanged, with Sunday as 0.
void DateTime(cmswire::Buf* b, std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    b->U16(static_cast<uint16_t>(t.tm_year + 1900)).U8(static_cast<uint8_t>(t.tm_mon + 1));
    b->U8(static_cast<uint8_t>(t.tm_mday)).U8(static_cast<uint8_t>(t.tm_hour)).U8(static_cast<uint8_t>(t.tm_min));
    b->U8(static_cast<uint8_t>(t.tm_sec)).U8(static_cast<uint8_t>(t.tm_wday));
}

}  // namespace

DemoCalls::DemoCalls(FakeCmsServer* server, const DemoDirectory* dir, uint16_t relayPort, std::vector<DemoStep> steps)
    : m_server(server), m_dir(dir), m_relayPort(relayPort), m_steps(std::move(steps)) {}

bool DemoCalls::Check(const DemoDirectory& dir, const std::vector<DemoStep>& steps, std::string* error) {
    for (const DemoStep& step : steps) {
        bool online = false;
        // A terminal id of 0 marks an offline user, who has no terminal to send relays from.
        for (const DemoEntry* e : dir.Of("user")) online = online || (e->account == step.account && e->value != 0);
        if (!online) {
            *error = "'" + step.account + "' is no online user of the directory";
            return false;
        }
    }
    return true;
}

const DemoEntry* DemoCalls::User(const std::string& account) const {
    for (const DemoEntry* e : m_dir->Of("user")) {
        if (e->account == account) return e;
    }
    return nullptr;
}

void DemoCalls::Step() {
    const auto now = std::chrono::steady_clock::now();
    for (size_t s = 0; s < m_server->GetSessionCount(); ++s) {
        if (m_operators.count(s) != 0) continue;
        // The account at offset 12 of the login packet, up to 20 bytes.
        const std::vector<uint8_t> login = m_server->GetLoginPacket(s);
        if (login.size() < kLoginPacket) continue;
        const char* account = reinterpret_cast<const char*>(login.data() + 12);
        // The bound covers a 20-byte account with no ending zero. The whole name must match, so
        // "demo2" is not taken for "demo".
        if (std::string(account, strnlen(account, 20)) == kCalledAccount) m_operators[s].login = now;
    }
    for (auto& [session, op] : m_operators) {
        // One pass may play several steps: with steps at 1000 and 5000 ms and a pass at 6000 ms,
        // both go out, in list order.
        while (op.next < m_steps.size() && now - op.login >= std::chrono::milliseconds(m_steps[op.next].atMs)) {
            Play(session, m_steps[op.next++]);
        }
        for (auto it = op.retries.begin(); it != op.retries.end();) {
            if (now < it->first) {
                ++it;
                continue;
            }
            DemoStep call;
            call.action = DemoAction::Call;
            call.account = it->second;
            // The account was copied out before erase destroys its entry. Read, which adds
            // retries, runs after this loop and so cannot invalidate the iterator.
            it = op.retries.erase(it);
            Play(session, call);
        }
        Read(session, op);
    }
}

void DemoCalls::Play(size_t session, const DemoStep& step) {
    const DemoEntry* user = User(step.account);
    if (user == nullptr) return;
    const uint32_t terminal = user->value;
    if (step.action == DemoAction::Call) {
        m_server->SendFrame(session, kCmdRelay, terminal, Relay(kRequest).b);
        printf("demo server: %s calls\n", user->name.c_str());
    } else if (step.action == DemoAction::Broadcast) {
        // The start record {1, u32 stream key, the relay block}, then the banner table
        // {u32 count, 276-byte records: u32 value, start, end, 255-byte text, enabled}.
        cmswire::Buf start = Relay(kAudioBroadcast);
        start.U8(1).U32(demowire::UserStreamKey(terminal));
        demowire::VtduInfo(&start, demowire::kRelayId, m_relayPort);
        m_server->SendFrame(session, kCmdRelay, terminal, start.b);
        cmswire::Buf banner = Relay(kBannerTable);
        const std::time_t now = std::time(nullptr);
        banner.U32(1).U32(1);
        DateTime(&banner, now);
        DateTime(&banner, now + kBannerSeconds);
        // The cut to 254 bytes keeps one byte of the field free after the text. The record comes
        // to 4 + 8 + 8 + 255 + 1 = 276 bytes.
        banner.Field(step.text.substr(0, kBannerText - 1), kBannerText).U8(1);
        m_server->SendFrame(session, kCmdRelay, terminal, banner.b);
        printf("demo server: %s broadcasts\n", user->name.c_str());
    } else if (step.action == DemoAction::StopBroadcast) {
        cmswire::Buf stop = Relay(kAudioBroadcast);
        stop.U8(0);
        m_server->SendFrame(session, kCmdRelay, terminal, stop.b);
        printf("demo server: %s ends the broadcast\n", user->name.c_str());
    }
    fflush(stdout);
}

void DemoCalls::Read(size_t session, Operator& op) {
    const std::vector<PeerFrame> frames = m_server->GetFrames(session);
    for (size_t i = op.seen; i < frames.size(); ++i) {
        const PeerFrame& f = frames[i];
        if (f.cmd != kCmdRelay || f.payload.size() < 5) continue;
        const DemoEntry* caller = nullptr;
        for (const DemoEntry* e : m_dir->Of("user")) {
            if (e->value != 0 && e->value == f.peer) caller = e;
        }
        if (caller == nullptr) continue;  // to another operator: the server forwards it
        const uint32_t relay = cmswire::Get32(f.payload.data());
        if (relay == kAccept) {
            // The caller's camera: {u32 stream key, relay block 1, relay block 2}.
            cmswire::Buf connect = Relay(kConnect);
            connect.U32(demowire::UserStreamKey(caller->value));
            demowire::VtduInfo(&connect, demowire::kRelayId, m_relayPort);
            demowire::VtduInfo(&connect, demowire::kRelayId, m_relayPort);
            m_server->SendFrame(session, kCmdRelay, caller->value, connect.b);
            printf("demo server: the call from %s was accepted\n", caller->name.c_str());
        } else if (relay == kBusy) {
            // Answers 1 to 10 each book another call; the 11th books none. The count belongs to
            // the session and is shared by all callers.
            const bool again = ++op.busyAnswers <= kMaxBusyAnswers;
            if (again) op.retries.emplace_back(std::chrono::steady_clock::now() + kRetryAfter, caller->account);
            printf("demo server: the operator is busy for %s%s\n", caller->name.c_str(), again ? "; 30 s to the next call" : "");
        } else if (relay == kReject) {
            printf("demo server: the call from %s was rejected\n", caller->name.c_str());
        } else if (relay == kHangup) {
            printf("demo server: the call with %s was ended\n", caller->name.c_str());
        }
        fflush(stdout);
    }
    // Skipped frames count as read too. The size is that of the list fetched above, so a frame
    // arriving meanwhile is left for the next pass.
    op.seen = frames.size();
}
