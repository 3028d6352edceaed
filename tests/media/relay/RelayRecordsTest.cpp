/*
 * Checks the relay's record encoding and handshake decoding against bytes built independently by
 * the relaywire helpers. Stream requests are encoded and compared byte for byte, or decoded from
 * helper bytes and compared field by field. The handshake decoder is fed prefixes of different
 * lengths, and its status, the length it asks for and the kind it reports are checked. No sockets
 * or threads are involved.
 */
#include "media/relay/RelayRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "peers/RelayWire.h"

namespace {

TEST(RelayStreamRequest, EncodesFieldsAtTheirOffsets) {
    tag_STREAM_REQUEST r{};
    // Slots 0 and 3 are filled and those between left zero, so a wrong slot stride shows up in the
    // comparison.
    strcpy(r.Address[0], "10.1.2.3");
    strcpy(r.Address[3], "relay.example");
    r.Port = 9906;
    // Four different bytes in each id, and different ids, so a swapped byte order or exchanged
    // fields cannot pass.
    r.StreamID = 0x11223344;
    r.ReceiverID = 0x55667788;
    r.Flag = 0;
    r.Reserved[0] = 0xEE;  // never written: the two bytes go out as 0
    // Filled with 0xCC so that a byte the encoder leaves unwritten differs from the expected
    // record.
    std::vector<uint8_t> out(STREAM_REQUEST_SIZE, 0xCC);
    EncodeStreamRequest(out.data(), r);
    relaywire::Request want;
    want.address[0] = "10.1.2.3";
    want.address[3] = "relay.example";
    want.port = 9906;
    want.streamId = 0x11223344;
    want.receiverId = 0x55667788;
    EXPECT_EQ(out, relaywire::RequestBytes(want));
}

TEST(RelayStreamRequest, CutsAddressToTwentyNineCharacters) {
    tag_STREAM_REQUEST r{};
    memset(r.Address[1], 'x', RELAY_ADDRESS_SIZE);  // no terminator at all
    std::vector<uint8_t> out(STREAM_REQUEST_SIZE, 0xCC);
    EncodeStreamRequest(out.data(), r);
    // Slot 1 starts at byte 30. Its 29 characters end at 58, the terminator is at 59, and byte 60
    // opens slot 2, which must be 0: nothing spilled over and the empty slot was cleared.
    EXPECT_EQ(out[30 + 28], 'x');
    EXPECT_EQ(out[30 + 29], 0);
    EXPECT_EQ(out[60], 0);
}

TEST(RelayStreamRequest, DecodeTerminatesEverySlot) {
    relaywire::Request w;
    w.address[0] = std::string(30, 'a');  // fills the slot, no terminator on the wire
    w.address[2] = "host";
    w.port = 7;
    w.streamId = 42;
    w.receiverId = 43;
    w.flag = 2;
    std::vector<uint8_t> bytes = relaywire::RequestBytes(w);
    const tag_STREAM_REQUEST r = DecodeStreamRequest(bytes.data());
    // All 30 wire bytes of the slot are 'a'. The decoder gives up the last one for the terminator,
    // leaving 29, so the string cannot run on into the next slot.
    EXPECT_EQ(std::string(r.Address[0]), std::string(29, 'a'));
    EXPECT_EQ(std::string(r.Address[1]), "");
    EXPECT_EQ(std::string(r.Address[2]), "host");
    EXPECT_EQ(r.Port, 7);
    EXPECT_EQ(r.StreamID, 42u);
    EXPECT_EQ(r.ReceiverID, 43u);
    EXPECT_EQ(r.Flag, 2u);
}

TEST(RelayHandshakeDecoder, NeedsAndKindsByFirstWord) {
    relaywire::Request req;
    req.streamId = 900;
    req.receiverId = 901;
    const std::vector<uint8_t> subscribe = relaywire::SubscribeHandshake(req);
    const std::vector<uint8_t> publish = relaywire::PublishHandshake(77);
    const std::vector<uint8_t> control = relaywire::Word(0xFEFE0832);
    const std::vector<uint8_t> other = relaywire::Word(0x12345678);
    // One decoder call on the first len bytes. The need column is the total length counted from
    // the first byte, not what is still to come: with 139 bytes of a subscribe it is still 140.
    // Until the first word is whole it is 4, since the word decides the rest: 140 for a subscribe
    // (4 + 136 of request), 8 for a publish (4 + 4 of stream id), and no more than the word for
    // the other kinds.
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        size_t len;
        RelayHandshakeStatus status;
        size_t need;
        // Left as {} in the NeedMore rows, where it is not compared.
        RelayHandshakeKind kind;
    } cases[] = {
        {"empty", &subscribe, 0, RelayHandshakeStatus::NeedMore, 4, {}},
        {"three bytes", &subscribe, 3, RelayHandshakeStatus::NeedMore, 4, {}},
        {"subscribe word only", &subscribe, 4, RelayHandshakeStatus::NeedMore, 140, {}},
        {"subscribe short by one", &subscribe, 139, RelayHandshakeStatus::NeedMore, 140, {}},
        {"subscribe whole", &subscribe, 140, RelayHandshakeStatus::Complete, 140,
         RelayHandshakeKind::Subscribe},
        {"publish word only", &publish, 4, RelayHandshakeStatus::NeedMore, 8, {}},
        {"publish whole", &publish, 8, RelayHandshakeStatus::Complete, 8,
         RelayHandshakeKind::Publish},
        {"control", &control, 4, RelayHandshakeStatus::Complete, 4, RelayHandshakeKind::Control},
        {"other word", &other, 4, RelayHandshakeStatus::Complete, 4, RelayHandshakeKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of exactly len bytes, so that a read past it is caught by the sanitizer.
        std::vector<uint8_t> in(c.bytes->begin(), c.bytes->begin() + c.len);
        tag_RELAY_HANDSHAKE h;
        size_t need = 0;
        // For the "empty" row in.data() may be null, so the decoder must check the length before
        // it reads.
        EXPECT_EQ(DecodeRelayHandshake(in.data(), in.size(), &h, &need), c.status);
        EXPECT_EQ(need, c.need);
        // The handshake is looked at only when complete; a NeedMore result promises nothing about
        // its contents.
        if (c.status == RelayHandshakeStatus::Complete) {
            EXPECT_EQ(h.kind, c.kind);
        }
    }
}

TEST(RelayHandshakeDecoder, CarriesStreamIdAndRequest) {
    // Used for both decodes, so the subscribe has to fill in its request over what the publish
    // left behind.
    tag_RELAY_HANDSHAKE h;
    size_t need = 0;
    const std::vector<uint8_t> publish = relaywire::PublishHandshake(0xCAFEBABE);
    ASSERT_EQ(DecodeRelayHandshake(publish.data(), publish.size(), &h, &need),
              RelayHandshakeStatus::Complete);
    EXPECT_EQ(h.dwStreamId, 0xCAFEBABEu);

    relaywire::Request req;
    req.address[0] = "198.51.100.7";
    req.port = 9906;
    req.streamId = 5;
    req.receiverId = 6;
    const std::vector<uint8_t> subscribe = relaywire::SubscribeHandshake(req);
    ASSERT_EQ(DecodeRelayHandshake(subscribe.data(), subscribe.size(), &h, &need),
              RelayHandshakeStatus::Complete);
    EXPECT_EQ(std::string(h.request.Address[0]), "198.51.100.7");
    EXPECT_EQ(h.request.Port, 9906);
    EXPECT_EQ(h.request.StreamID, 5u);
    EXPECT_EQ(h.request.ReceiverID, 6u);
}

}  // namespace
