// Creating decoders, opening them, and binding FFmpeg from the plug-in's folder.
#include <gtest/gtest.h>

#include <vector>

#include "tests/decoder/FramixHost.h"
#include "tests/decoder/TestStreams.h"

namespace framix_test {
namespace {

// Decodes the stream's first access unit in mode 1 and compares it with the reference.
[[nodiscard]] testing::AssertionResult DecodesFirstPicture(IVideoDecoder* decoder,
                                                           const TestStream& s) {
    const RefPicture& ref = s.reference[0];
    Bytes out(ref.y.size() + ref.u.size() + ref.v.size());
    int outLength = -7;
    int width = s.width;
    int height = s.height;
    const Bytes& au = s.accessUnits[0];
    const int r = decoder->Decode(au.data(), static_cast<int>(au.size()), out.data(), &outLength,
                                  FRAMIX_OUTPUT_YVU420, &width, &height, 0);
    if (r != static_cast<int>(out.size()) || outLength != r) {
        return testing::AssertionFailure() << "Decode returned " << r << ", length " << outLength;
    }
    return SamePlanes(LayOut(ref, "YVU"), out.data(),
                      {{"Y", ref.y.size()}, {"V", ref.v.size()}, {"U", ref.u.size()}});
}

TEST(FramixCreate, FiltersTypes) {
    struct Case {
        uint32_t type;
        bool created;
    };
    const Case cases[] = {{0, true},   {1, true},   {6, true},           {8, true},
                          {9, true},   {2, false},  {5, false},          {7, false},
                          {10, false}, {28, false}, {0xFFFFFFFFu, false}};
    FramixModule& module = SharedModule();
    for (const Case& c : cases) {
        IVideoDecoder* decoder = reinterpret_cast<IVideoDecoder*>(0x1);
        const bool created = module.Factory()(&decoder, c.type);
        EXPECT_EQ(created, c.created) << "type " << c.type;
        if (created) {
            ASSERT_NE(decoder, nullptr);
            decoder->Release();
        } else {
            EXPECT_EQ(decoder, reinterpret_cast<IVideoDecoder*>(0x1))
                << "a refused type must leave the out pointer alone";
        }
    }
    EXPECT_FALSE(module.Factory()(nullptr, 6));
}

TEST(FramixOpen, TypeEightIsCreatedButNotOpened) {
    DecoderHolder decoder(SharedModule().Create(8));
    ASSERT_NE(decoder.p, nullptr);
    EXPECT_FALSE(decoder->Open(8, 640, 480, 0, 0, nullptr));
    // The refusal leaves the decoder closed: another type still opens.
    EXPECT_TRUE(decoder->Open(9, 640, 480, 0, 0, nullptr));
}

TEST(FramixOpen, SecondOpenFailsAndChangesNothing) {
    const TestStream& h264 = GetStream(StreamKind::H264_720p);
    DecoderHolder decoder(SharedModule().Create(6));
    ASSERT_TRUE(decoder->Open(6, 1280, 720, 0, 0, nullptr));
    EXPECT_FALSE(decoder->Open(9, 640, 480, 0, 0, nullptr));
    EXPECT_FALSE(decoder->Open(6, 1280, 720, 0, 0, nullptr));
    // Still the H.264 decoder of the first Open.
    EXPECT_TRUE(DecodesFirstPicture(decoder.p, h264));
}

TEST(FramixOpen, EmptyFolderFailsAndReleaseStillDeletes) {
    FramixModule module(FramixModule::Libraries::None);
    for (int type : {0, 6, 9}) {
        IVideoDecoder* decoder = module.Create(type);
        ASSERT_NE(decoder, nullptr);
        EXPECT_FALSE(decoder->Open(type, 640, 480, 0, 0, nullptr)) << "type " << type;
        // An unopened decoder decodes nothing and writes nothing.
        uint8_t data[16] = {0, 0, 0, 1};
        uint8_t out[64] = {};
        int outLength = 33;
        int width = 640;
        int height = 480;
        EXPECT_EQ(decoder->Decode(data, sizeof data, out, &outLength, 1, &width, &height, 0), 33);
        EXPECT_EQ(outLength, 33);
        decoder->Release();  // leaks show under LeakSanitizer
    }
    // A failed binding is tried again at the next Open.
    module.LinkSystemFFmpeg();
    DecoderHolder decoder(module.Create(9));
    EXPECT_TRUE(decoder->Open(9, 640, 480, 0, 0, nullptr));
    EXPECT_TRUE(DecodesFirstPicture(decoder.p, GetStream(StreamKind::Mjpeg420)));
}

TEST(FramixOpen, RefusedBindingUnloadsBothLibrariesAndIsRetried) {
    struct Case {
        const char* name;
        const char* avcodec;  // what stands as libavcodec.so.59; null for nothing
    };
    const Case cases[] = {
        {"libavcodec without the decode functions", FRAMIX_STUB_NODECODE},
        {"libavcodec of an older major version", FRAMIX_STUB_OLDMAJOR},
        {"no libavcodec", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramixModule module(FramixModule::Libraries::None);
        // Copies, not links, so that what the plug-in loads is a library of its own that can
        // be seen to go away again.
        module.PlaceCopy("libavutil.so.57", SystemFFmpegLibrary("libavutil.so.57"));
        if (c.avcodec) {
            module.PlaceCopy("libavcodec.so.59", c.avcodec);
        }
        {
            DecoderHolder decoder(module.Create(6));
            EXPECT_FALSE(decoder->Open(6, 1280, 720, 0, 0, nullptr));
        }
        EXPECT_FALSE(module.HasLoadedLibraryFromFolder("libavutil.so.57"));
        EXPECT_FALSE(module.HasLoadedLibraryFromFolder("libavcodec.so.59"));

        module.LinkSystemFFmpeg();
        DecoderHolder decoder(module.Create(6));
        ASSERT_TRUE(decoder->Open(6, 1280, 720, 0, 0, nullptr));
        EXPECT_TRUE(DecodesFirstPicture(decoder.p, GetStream(StreamKind::H264_720p)));
    }
}

}  // namespace
}  // namespace framix_test
