// The text helpers of the channel kinds: dotted addresses, 30-byte address slots without a
// terminator, and the link-event status texts in the ANSI code page.

#include "media/channels/ChannelText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/CodePage.h"

namespace {

TEST(ChannelText, DottedAddressFromAHostOrderNumber) {
    struct Case {
        // The highest byte is the first part of the address: 0xC0A80140 splits into C0, A8, 01,
        // 40, which gives 192.168.1.64.
        DWORD ip;
        const char* want;
    } cases[] = {{0x7F000001, "127.0.0.1"}, {0xC0A80140, "192.168.1.64"},
                 {0xFFFFFFFF, "255.255.255.255"}, {0, "0.0.0.0"}};
    for (const Case& c : cases) {
        char out[16];
        FormatDottedIPv4(c.ip, out, sizeof(out));
        EXPECT_STREQ(out, c.want);
    }
    char small[8];
    FormatDottedIPv4(0xC0A80140, small, sizeof(small));
    EXPECT_STREQ(small, "192.168");
}

TEST(ChannelText, AddressSlotsAreCopiedWithinBothBounds) {
    char slot[30];
    memset(slot, 'a', sizeof(slot));  // a full slot has no terminator
    char out[64];
    // The filler makes a missing terminator show up as trailing Z characters in the comparison.
    memset(out, 'Z', sizeof(out));
    CopyAddressSlot(slot, out, sizeof(out));
    EXPECT_EQ(std::string(out), std::string(30, 'a'));
    char shorter[10];
    CopyAddressSlot(slot, shorter, sizeof(shorter));
    EXPECT_EQ(std::string(shorter), std::string(9, 'a'));
    // The old 'a' bytes remain behind the new terminator, so the copy has to stop there rather
    // than take all 30 bytes.
    strcpy(slot, "relay.example");
    CopyAddressSlot(slot, out, sizeof(out));
    EXPECT_STREQ(out, "relay.example");
}

TEST(ChannelText, LinkEventTexts) {
    struct Case {
        DWORD event;
        const char* want;  // UTF-8
    } cases[] = {
        {11, "正在连接VTDU(10.0.0.2:9002)..."},
        {1, "正在连接VTDU(10.0.0.2:9002)..."},
        {12, "连接VTDU(10.0.0.2:9002)成功!"},
        {13, "连接VTDU(10.0.0.2:9002)失败!"},
        {14, "与VTDU(10.0.0.2:9002)断开连接!"},
        {15, "连接VTDU(10.0.0.2:9002)时超时!"},
        {16, "与VTDU(10.0.0.2:9002)连接后,VTDU超时!"},
        {17, "收到VTDU(10.0.0.2:9002)丢包信息:42!"},
        {8, "VTDU(10.0.0.2:9002)请求发送数据..."},
        {18, ""},
        {0, ""},
    };
    for (const Case& c : cases) {
        char out[256];
        FormatLinkEventText(c.event, 0x0A000002, 9002, 42, out, sizeof(out));
        // The output is in the ANSI code page, so it is converted before it can equal the UTF-8
        // literals.
        EXPECT_EQ(AnsiToUtf8String(out), c.want) << c.event;
    }
    // Cut within a small buffer and terminated.
    char tiny[6];
    FormatLinkEventText(11, 0x0A000002, 9002, 0, tiny, sizeof(tiny));
    EXPECT_LT(strlen(tiny), sizeof(tiny));
}

}  // namespace
