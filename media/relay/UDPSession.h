#pragma once
// The connection class of every relay link (over TCP, despite its name): it adopts a
// connected socket, reassembles the 12-byte-headed packets that arrive for the sending side
// of a link, sends control commands and times a link out after the silence limit.
//
// Threads: ProcessReceiveData runs on the relay's processing thread under the receive lock,
// and OnMediaPacket with it; SendCommand from any thread (it only queues); Open, IsTimeout
// and the socket fields on the owner's threads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/net/ZRTcpSocket.h"
#include "framework/net/ZRTeamSession.h"
#include "media/relay/MediaPacket.h"
#include "media/relay/RelayRecords.h"

class VideoMCUManager;

// Any thread. The host-order IPv4 of one 30-byte relay address slot (dotted text or a host
// name, at most 29 characters used); 0 for an empty or unresolvable one.
uint32_t ResolveRelayAddressSlot(const char* slot);

class UDPSession : public ZRTeamSession {
public:
    // Largest payload a reassembled packet may announce.
    static constexpr uint32_t kMaxPayload = 2048;
    // Received items of at least this many bytes are not stream chunks and are dropped.
    static constexpr uint32_t kMaxItem = 2048;
    static constexpr int kTrySockets = 4;

    // owner: borrowed, outlives the session; its session threads, pool and time limits
    // serve the link (null only in tests of the parser). clock: as ZRTeamSession's.
    explicit UDPSession(VideoMCUManager* owner, Clock clock = nullptr);
    ~UDPSession() override;

    // Owner thread. Clears the reassembly state, allocates the reassembly buffer on first
    // use, closes any socket held and adopts hSocket with the requested channels. False
    // when the buffer cannot be allocated or the adoption fails.
    bool Open(int hSocket, bool withSendChannel, bool withReceiveChannel);
    // Any thread. Queues one control command (opener's or base code as the caller chooses)
    // with the current tick; nothing when the link id is 0 or len is over 500.
    void SendCommand(uint16_t code, const void* data, uint32_t len);
    // Any thread.
    bool IsPeer(uint32_t ip, uint16_t port) const;
    // Any thread. Whether a new link from host ip may take over this link's id (a publish of
    // its stream, a subscribe with its receiver id): this link is closed, comes from the same
    // host (a peer that reconnects replaces its stale link), or nothing was received on it
    // for longer than silentMs. Otherwise the id stays with this link.
    bool MayBeReplacedFrom(uint32_t ip, DWORD silentMs);

    // Processing thread. Takes the oldest chunk the receive channel holds: 1..2047 bytes
    // are counted, mark activity and are parsed; other sizes are dropped. A header
    // announcing more than 2048 bytes puts the link out of step: SetClosed, and nothing more
    // is parsed until the next Open. Whether a chunk was taken.
    bool ProcessReceiveData() override;
    // Owner thread. The first call (no activity yet) starts the clock and is false; then
    // true when more than the silence limit passed since the last activity. The closed flag
    // is not looked at.
    bool IsTimeout() override;
    // The ms until IsTimeout can turn true at the earliest (the closed flag not looked at).
    DWORD TimeoutDueMs() override;

    // Relay-side sources take over an accepted socket; this class refuses (false).
    virtual bool AttachSocket(int hSocket, uint32_t ip, uint16_t port);
    // Processing thread, receive lock held. One reassembled packet: header and payload,
    // size = 12 + Length. packet is valid only during the call.
    virtual void OnMediaPacket(const uint8_t* packet, uint32_t size) = 0;

    // Processing thread, receive lock held (tests and the fuzz target call it directly).
    // Cuts one chunk into packets, delivering each whole one; a chunk is always parsed to
    // its end. False without a reassembly buffer or when a header announces more than 2048
    // bytes (the reassembly state is then stale; the caller drops it).
    bool ParseMediaData(const uint8_t* data, uint32_t len);

    uint32_t GetLinkId() const { return m_dwLinkId.load(); }
    void SetLinkId(uint32_t id) { m_dwLinkId.store(id); }
    uint32_t GetStreamId() const { return m_dwStreamId.load(); }
    void SetStreamId(uint32_t id) { m_dwStreamId.store(id); }
    bool IsConnected() const { return m_bConnected.load() != 0; }
    void SetPeer(uint32_t ip, uint16_t port);
    // Whether a header over the limit ended the stream since the last Open.
    bool IsOutOfStep() const { return m_bOutOfStep.load() != 0; }
    // Processing thread, for tests: header and payload bytes collected so far.
    uint32_t GetHeaderBytes() const { return m_dwHeaderBytes; }

    // Framed messages of the session framework never arrive here: the relay's packets go
    // through ProcessReceiveData and OnMediaPacket.
    void OnReceivePacket(uint32_t, uint32_t, const uint8_t*, uint32_t) override {}

protected:
    // Receive lock held. Drops the partly collected packet.
    void ClearReassembly();

    std::atomic<uint32_t> m_dwPeerIP{0};  // host order
    std::atomic<uint16_t> m_usPeerPort{0};
    std::atomic<uint32_t> m_dwLinkId{0};
    std::atomic<uint32_t> m_dwStreamId{0};
    std::atomic<uint8_t> m_bConnected{0};
    VideoMCUManager* m_pOwner;  // borrowed
    // Used while connecting, and the four tried one after another by ConnectFirstReachable.
    ZRTcpSocket m_ConnectSocket;
    ZRTcpSocket m_TrySockets[kTrySockets];

    // Reassembly state, guarded by the receive lock.
    uint32_t m_dwPassCount = 0;
    // 12 header bytes then up to 2048 payload bytes; allocated on the first Open.
    std::unique_ptr<uint8_t[]> m_pPacket;
    uint32_t m_dwPayloadBytes = 0;
    uint8_t m_Header[MEDIA_PACKET_HEADER_SIZE] = {};
    uint32_t m_dwHeaderBytes = 0;
    // The chunk lengths of the last take, kept for the next.
    std::vector<uint32_t> m_Items;

private:
    const DWORD m_dwSilenceMs;
    std::atomic<uint8_t> m_bOutOfStep{0};
};
