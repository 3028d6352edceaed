#pragma once
// The records and codes of the relay handshake, shared by the relay manager, the receive
// sources and the stream senders: the first word of a connection, the subscribe request,
// the relay entries a receive source works through, the one-byte answers and the link
// events reported to channels. All multi-byte fields are little-endian.

#include <cstddef>
#include <cstdint>

// The first u32 a relay connection carries after the TCP connect.
enum RELAY_CONNECT_TYPE : uint32_t {
    RELAY_CONNECT_PUBLISH = 0xFEFE0830,    // then the u32 stream id the opener will send
    RELAY_CONNECT_SUBSCRIBE = 0xFEFE0831,  // then a tag_STREAM_REQUEST
    RELAY_CONNECT_CONTROL = 0xFEFE0832,    // nothing follows
};

constexpr size_t RELAY_ADDRESS_COUNT = 4;
constexpr size_t RELAY_ADDRESS_SIZE = 30;  // NUL-terminated, at most 29 characters

#pragma pack(push, 1)
// 136 bytes on the wire.
struct tag_STREAM_REQUEST {
    // Addresses of an upstream relay to pull the stream from; all empty when none.
    char Address[RELAY_ADDRESS_COUNT][RELAY_ADDRESS_SIZE];
    uint16_t Port;         // port of that upstream relay; 0 when none
    uint8_t Reserved[2];   // 0
    uint32_t StreamID;     // the stream wanted
    uint32_t ReceiverID;   // the subscriber's own id
    uint32_t Flag;         // always 0 from this terminal
};

// One entry of the list a receive source works through (244 bytes, in memory only).
struct tag_RELAY_SERVER {
    char AddressA[RELAY_ADDRESS_COUNT][RELAY_ADDRESS_SIZE];  // who has the stream
    // A relay that is to pull the stream from A and serve it; all empty: reach A directly.
    char AddressB[RELAY_ADDRESS_COUNT][RELAY_ADDRESS_SIZE];
    uint16_t PortA;
    uint16_t PortB;
};
#pragma pack(pop)
static_assert(sizeof(tag_STREAM_REQUEST) == 136);
static_assert(offsetof(tag_STREAM_REQUEST, Port) == 120);
static_assert(offsetof(tag_STREAM_REQUEST, StreamID) == 124);
static_assert(offsetof(tag_STREAM_REQUEST, ReceiverID) == 128);
static_assert(offsetof(tag_STREAM_REQUEST, Flag) == 132);
static_assert(sizeof(tag_RELAY_SERVER) == 244);
static_assert(offsetof(tag_RELAY_SERVER, AddressB) == 120);
static_assert(offsetof(tag_RELAY_SERVER, PortA) == 240);
static_assert(offsetof(tag_RELAY_SERVER, PortB) == 242);

constexpr size_t STREAM_REQUEST_SIZE = 136;

// The one byte a relay answers to a publish or subscribe handshake. 0 and 1 are success,
// everything else a refusal.
enum RELAY_ANSWER : uint8_t {
    RELAY_ANSWER_OK = 0,
    RELAY_ANSWER_OK_1 = 1,
    RELAY_ANSWER_ID_IN_USE = 2,
    RELAY_ANSWER_START_FAILED = 3,
    RELAY_ANSWER_NO_MEMORY = 4,
    RELAY_ANSWER_NO_SOURCE = 6,
    RELAY_ANSWER_NOT_SERVED = 10,
};
inline bool IsRelayAnswerSuccess(int answer) { return answer == 0 || answer == 1; }

// Events of a stream link: publishing links 1..8, receiving links 11..17. Each carries the
// relay's IPv4 (host order), its port and a value.
enum STREAM_LINK_EVENT : uint32_t {
    LOCAL_LINK_CONNECTING = 1,
    LOCAL_LINK_CONNECTED = 2,     // value: the answer code; also one per accepted subscriber
    LOCAL_LINK_FAILED = 3,        // value: 100..103 or the RELAY_ANSWER
    LOCAL_LINK_DISCONNECTED = 4,  // never raised on publishing links
    LOCAL_LINK_CONNECT_TIMEOUT = 5,  // raised by nobody; the status texts know it
    LOCAL_LINK_TIMEOUT = 6,       // no data for longer than the silence limit
    LOCAL_LINK_PACKET_LOSS = 7,   // value: packets left after the purge
    LOCAL_LINK_MODE_CHANGED = 8,  // value: the new STREAM_MODE
    RECEIVE_LINK_CONNECTING = 11,
    RECEIVE_LINK_CONNECTED = 12,
    RECEIVE_LINK_FAILED = 13,     // value: the RELAY_ANSWER
    RECEIVE_LINK_DISCONNECTED = 14,
    RECEIVE_LINK_CONNECT_TIMEOUT = 15,  // raised by nobody
    RECEIVE_LINK_TIMEOUT = 16,
    RECEIVE_LINK_PACKET_LOSS = 17,  // value: packets missed
};
// Values of LOCAL_LINK_FAILED other than an answer.
constexpr uint32_t PUBLISH_FAIL_UNREACHABLE = 100;
constexpr uint32_t PUBLISH_FAIL_WORD_NOT_SENT = 101;
constexpr uint32_t PUBLISH_FAIL_ID_NOT_SENT = 102;
constexpr uint32_t PUBLISH_FAIL_NO_ANSWER = 103;

// Writes the 136 request bytes at out, field by field. Address texts are cut to 29
// characters and NUL-padded.
void EncodeStreamRequest(uint8_t* out, const tag_STREAM_REQUEST& r);
// Reads 136 request bytes. Each address slot is NUL-terminated in the result (a peer's
// slot may lack a terminator; its 30th byte is dropped).
tag_STREAM_REQUEST DecodeStreamRequest(const uint8_t* in);

// The handshake an accepted connection opens with: the first word, then the stream id of a
// publish or the request of a subscribe.
enum class RelayHandshakeKind : uint8_t {
    Publish,
    Subscribe,
    Control,
    Other,  // any other first word
};

struct tag_RELAY_HANDSHAKE {
    uint32_t dwWord = 0;
    RelayHandshakeKind kind = RelayHandshakeKind::Other;
    uint32_t dwStreamId = 0;       // publish
    tag_STREAM_REQUEST request{};  // subscribe
};

enum class RelayHandshakeStatus : uint8_t {
    NeedMore,  // *need holds the total byte count the handshake needs
    Complete,  // *out holds the handshake; *need the bytes it took
};

// Decodes the handshake from the first len bytes received. With fewer than 4 bytes, or
// fewer than the first word says follow, NeedMore and the total needed (4, 8 or 140).
// Never reads past len.
[[nodiscard]] RelayHandshakeStatus DecodeRelayHandshake(const uint8_t* data, size_t len,
                                                        tag_RELAY_HANDSHAKE* out, size_t* need);
