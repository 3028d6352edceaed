// Codec labels, the size prefix, the BMP layout, network-camera addresses and the key map:
// the small formats of the video library, checked against hand-written bytes.

#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>

#include "VideoTestSupport.h"
#include "libs/mevik/video/BmpWriter.h"
#include "libs/mevik/video/NetworkCameraUrl.h"
#include "libs/mevik/video/VideoCodec.h"
#include "libs/mevik/video/VideoFramePrefix.h"
#include "libs/mevik/video/X11RemoteInput.h"

TEST(VideoCodecNames, LabelsAndRefusals) {
    struct Case {
        int codec;
        bool known;
        const char* label;
    } cases[] = {{0, true, "MPEG4"}, {1, true, "MPEG4"}, {6, true, "H264"},
                 {9, true, "MJPEG"}, {8, false, ""},     {-1, false, ""}, {255, false, ""}};
    for (const Case& c : cases) {
        char out[16] = "xx";
        EXPECT_EQ(c.known, GetStringFromVideoCodec(c.codec, out, sizeof(out))) << c.codec;
        EXPECT_STREQ(c.label, out) << c.codec;
    }
}

TEST(VideoCodecNames, CutToCapacityAndNothingWrittenForZero) {
    char out[3] = {'a', 'b', 'c'};
    EXPECT_TRUE(GetStringFromVideoCodec(6, out, 3));
    EXPECT_STREQ("H2", out);
    char untouched = 'z';
    EXPECT_FALSE(GetStringFromVideoCodec(6, &untouched, 0));
    EXPECT_EQ('z', untouched);
    EXPECT_FALSE(GetStringFromVideoCodec(6, nullptr, 8));
}

TEST(VideoCodecNames, PayloadTypes) {
    EXPECT_EQ(106, VideoPayloadType(6));
    EXPECT_EQ(6, VideoCodecFromPayloadType(106));
    EXPECT_EQ(-1, VideoCodecFromPayloadType(99));
    EXPECT_EQ(-1, VideoCodecFromPayloadType(255));
}

TEST(VideoFramePrefix, WrittenLittleEndianWithZeroWord) {
    uint8_t buf[8];
    std::memset(buf, 0xAA, sizeof(buf));
    WriteVideoFramePrefix(buf, 1280, 720);
    const uint8_t expected[8] = {0x00, 0x05, 0xD0, 0x02, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, buf, 8));
}

TEST(VideoFramePrefix, ToldApartFromElementaryStreams) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool prefix;
        uint16_t w, h;
    } cases[] = {
        {"prefix 352x288", {0x60, 0x01, 0x20, 0x01, 0, 0, 0, 0, 0, 0, 0, 1, 0x67}, true, 352, 288},
        {"prefix alone", {0x60, 0x01, 0x20, 0x01, 0, 0, 0, 0}, true, 352, 288},
        {"H.264 start code", {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E}, false, 0, 0},
        {"H.264 short start code", {0, 0, 1, 0x65, 0x88, 0x84, 0, 0}, false, 0, 0},
        {"MPEG-4 visual object sequence", {0, 0, 1, 0xB0, 0x01, 0, 0, 1}, false, 0, 0},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46}, false, 0, 0},
        {"zero height", {0x60, 0x01, 0, 0, 0, 0, 0, 0}, false, 0, 0},
        {"nonzero fourth word byte", {0x60, 0x01, 0x20, 0x01, 0, 0, 0, 1}, false, 0, 0},
        {"seven bytes", {0x60, 0x01, 0x20, 0x01, 0, 0, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t w = 0, h = 0;
        EXPECT_EQ(c.prefix, ParseVideoFramePrefix(c.bytes.data(), c.bytes.size(), &w, &h))
            << c.what;
        if (c.prefix) {
            EXPECT_EQ(c.w, w) << c.what;
            EXPECT_EQ(c.h, h) << c.what;
        }
    }
}

TEST(BmpWriter, RowsBottomUpPaddedToFourBytes) {
    // 3 x 2 picture: row 0 red green blue, row 1 white black grey (B, G, R bytes).
    const uint8_t bgr[2 * 9] = {0, 0, 255, 0, 255, 0, 255, 0, 0,
                                255, 255, 255, 0, 0, 0, 128, 128, 128};
    std::string path = MakeTestDir("bmp") + "/tiny.bmp";
    ASSERT_TRUE(WriteBmp24(path.c_str(), bgr, 3, 2, 9));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    uint8_t d[128] = {};
    size_t n = std::fread(d, 1, sizeof(d), f);
    std::fclose(f);
    // 54 bytes of headers, two rows of 9 bytes padded to 12.
    ASSERT_EQ(78u, n);
    EXPECT_EQ('B', d[0]);
    EXPECT_EQ('M', d[1]);
    EXPECT_EQ(78, d[2]);
    EXPECT_EQ(54, d[10]);
    EXPECT_EQ(40, d[14]);
    EXPECT_EQ(3, d[18]);
    EXPECT_EQ(2, d[22]);
    EXPECT_EQ(1, d[26]);
    EXPECT_EQ(24, d[28]);
    EXPECT_EQ(0, d[30]);
    EXPECT_EQ(24, d[34]);
    // First stored row is the bottom one.
    const uint8_t bottom[12] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0};
    const uint8_t top[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bottom, d + 54, 12));
    EXPECT_EQ(0, std::memcmp(top, d + 66, 12));
}

TEST(BmpWriter, RefusesBadSizesAndUnwritablePaths) {
    const uint8_t px[12] = {};
    std::string dir = MakeTestDir("bmp_bad");
    EXPECT_FALSE(WriteBmp24((dir + "/a.bmp").c_str(), px, 0, 1, 3));
    EXPECT_FALSE(WriteBmp24((dir + "/a.bmp").c_str(), px, 2, 1, 5));  // stride below 6
    EXPECT_FALSE(WriteBmp24((dir + "/no/such/dir/a.bmp").c_str(), px, 1, 1, 3));
    EXPECT_FALSE(WriteBmp24("", px, 1, 1, 3));
}

TEST(NetworkCameraUrl, FieldsFillTheTemplate) {
    tag_NETWORK_CAMERA_URL url;
    ASSERT_TRUE(BuildNetworkCameraUrlFromTemplate(
        "rtsp://{auth}{host}:{port}/ch{channel1}/s{stream}", "192.168.1.64", 554, "admin",
        "12345", 0, 1, &url));
    EXPECT_EQ("rtsp://admin:12345@192.168.1.64:554/ch1/s1", url.strUrl);
    EXPECT_EQ("rtsp://192.168.1.64:554/ch1/s1", url.strRedacted);
}

TEST(NetworkCameraUrl, CredentialsAreEncodedAndNeverInTheRedactedForm) {
    tag_NETWORK_CAMERA_URL url;
    ASSERT_TRUE(BuildNetworkCameraUrlFromTemplate("http://{auth}{host}:{port}/v", "cam.local",
                                                  80, "op er", "p@ss:w/rd?#", 0, 0, &url));
    EXPECT_EQ("http://op%20er:p%40ss%3Aw%2Frd%3F%23@cam.local:80/v", url.strUrl);
    EXPECT_EQ(std::string::npos, url.strRedacted.find("p%40ss"));
    EXPECT_EQ(std::string::npos, url.strRedacted.find("op%20er"));
    // Without an account there is no user part at all.
    ASSERT_TRUE(BuildNetworkCameraUrlFromTemplate("http://{auth}{host}:{port}/v", "cam.local",
                                                  80, "", "", 0, 0, &url));
    EXPECT_EQ("http://cam.local:80/v", url.strUrl);
}

TEST(NetworkCameraUrl, RefusesFieldsThatWouldChangeTheAddressAndNamesThem) {
    struct Case {
        const char* what;
        const char* tmpl;
        const char* host;
        int port, channel, stream;
        const char* named;  // start of the reason given
    } cases[] = {
        {"path in host", "rtsp://{host}:{port}/", "10.0.0.1/evil", 554, 0, 0, "host"},
        {"user part in host", "rtsp://{host}:{port}/", "x@10.0.0.1", 554, 0, 0, "host"},
        {"query in host", "rtsp://{host}:{port}/", "10.0.0.1?a", 554, 0, 0, "host"},
        {"blank in host", "rtsp://{host}:{port}/", "10.0.0.1 x", 554, 0, 0, "host"},
        {"empty host", "rtsp://{host}:{port}/", "", 554, 0, 0, "host"},
        {"option-like host", "rtsp://{host}:{port}/", "-x", 554, 0, 0, "host"},
        {"port 0", "rtsp://{host}:{port}/", "10.0.0.1", 0, 0, 0, "port (0)"},
        {"port 65536", "rtsp://{host}:{port}/", "10.0.0.1", 65536, 0, 0, "port (65536)"},
        {"channel 256", "rtsp://{host}:{port}/", "10.0.0.1", 554, 256, 0, "channel (256)"},
        {"negative stream", "rtsp://{host}:{port}/", "10.0.0.1", 554, 0, -1, "stream (-1)"},
        {"file template", "file:///etc/passwd", "10.0.0.1", 554, 0, 0, "scheme"},
        {"concat template", "concat:rtsp://{host}", "10.0.0.1", 554, 0, 0, "scheme"},
    };
    for (const Case& c : cases) {
        tag_NETWORK_CAMERA_URL url;
        url.strUrl = "untouched";
        std::string why;
        EXPECT_FALSE(BuildNetworkCameraUrlFromTemplate(c.tmpl, c.host, c.port, "a", "b",
                                                       c.channel, c.stream, &url, &why))
            << c.what;
        EXPECT_EQ("untouched", url.strUrl) << c.what;
        EXPECT_EQ(0u, why.rfind(c.named, 0)) << c.what << ": " << why;
    }
}

// FFmpeg cuts longer user-info silently (every login then fails), so the limit is exact: the
// encoded "account:password" may fill it and not pass it. Punctuation triples when encoded.
TEST(NetworkCameraUrl, CredentialsPastWhatFfmpegSendsAreRefused) {
    struct Case {
        const char* tmpl;
        size_t encodedBytes;  // of "account:password" once percent-encoded
        bool accepted;
    } cases[] = {
        {"rtsp://{auth}{host}:{port}/", kRtspMaxCredentialBytes, true},
        {"rtsp://{auth}{host}:{port}/", kRtspMaxCredentialBytes + 1, false},
        {"http://{auth}{host}:{port}/", kHttpMaxCredentialBytes, true},
        {"http://{auth}{host}:{port}/", kHttpMaxCredentialBytes + 1, false},
        {"https://{auth}{host}:{port}/", kHttpMaxCredentialBytes + 1, false},
        // Credentials outside the user part are not cut by FFmpeg.
        {"http://{host}:{port}/v?u={user}&p={password}", kHttpMaxCredentialBytes + 1, true},
    };
    EXPECT_EQ(127u, kRtspMaxCredentialBytes);
    EXPECT_EQ(1023u, kHttpMaxCredentialBytes);
    for (const Case& c : cases) {
        // "u:" then a password of '!' (3 bytes each) and 'a' to reach the length exactly.
        const size_t rest = c.encodedBytes - 2;
        const std::string password = std::string(rest / 3, '!') + std::string(rest % 3, 'a');
        tag_NETWORK_CAMERA_URL url;
        std::string why;
        const bool ok = BuildNetworkCameraUrlFromTemplate(c.tmpl, "10.0.0.1", 554, "u",
                                                          password.c_str(), 0, 0, &url, &why);
        EXPECT_EQ(c.accepted, ok) << c.tmpl << " " << c.encodedBytes << ": " << why;
        if (!ok) {
            EXPECT_NE(std::string::npos, why.find(std::to_string(c.encodedBytes) + " bytes"))
                << why;
            EXPECT_EQ(std::string::npos, why.find("%21")) << "no credentials in the reason";
        }
    }
}

TEST(RemoteInputKeys, VirtualKeysMapToKeysyms) {
    struct Case {
        UINT vk;
        unsigned long sym;
    } cases[] = {{'A', XK_a},          {'Z', XK_z},        {'0', XK_0},
                 {'9', XK_9},          {0x70, XK_F1},      {0x7B, XK_F12},
                 {0x0D, XK_Return},    {0x1B, XK_Escape},  {0x08, XK_BackSpace},
                 {0x25, XK_Left},      {0x28, XK_Down},    {0x10, XK_Shift_L},
                 {0x11, XK_Control_L}, {0x12, XK_Alt_L},   {0x60, XK_KP_0},
                 {0xBE, XK_period},    {0xDE, XK_apostrophe}, {0x2E, XK_Delete},
                 {0x07, 0},            {0xFF, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.sym, CX11RemoteInput::KeysymFromVirtualKey(c.vk)) << std::hex << c.vk;
}
