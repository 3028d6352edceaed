#include "libs/mevik/video/VideoPicturePool.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

TEST(VideoPicturePool, APictureLetGoIsReusedForTheNextOfItsSizeNeverWhileHeld) {
    CVideoPicturePool pool;
    std::shared_ptr<CVideoPicture> first = pool.Take(352, 288);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nStride, 352 * 4);
    ASSERT_EQ(first->pixels.size(), 352u * 4 * 288);
    first->pixels[5] = 0xAB;
    first->bFill = true;
    first->rcTarget = RECT{1, 2, 353, 290};
    const uint8_t* pixels = first->pixels.data();

    // Held by a surface: the next picture is another one.
    std::shared_ptr<const CVideoPicture> surface = first;
    first.reset();
    std::shared_ptr<CVideoPicture> second = pool.Take(352, 288);
    ASSERT_TRUE(second);
    EXPECT_NE(second->pixels.data(), pixels);

    // Let go on another thread (as the UI thread does): it comes back, pixels untouched
    // and the other fields reset.
    std::thread([&] { surface.reset(); }).join();
    std::shared_ptr<CVideoPicture> again = pool.Take(352, 288);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixels.data(), pixels);
    EXPECT_EQ(again->pixels[5], 0xAB);
    EXPECT_FALSE(again->bFill);
    EXPECT_EQ(again->rcTarget.right, 0);
    second.reset();
    EXPECT_LE(pool.GetSpareCount(), CVideoPicturePool::kKeep);
}

TEST(VideoPicturePool, SizesAndLifetimes) {
    CVideoPicturePool pool;
    EXPECT_FALSE(pool.Take(0, 288));
    EXPECT_FALSE(pool.Take(352, -1));

    // A spare of another size is not handed out for a new size.
    pool.Take(352, 288).reset();
    std::shared_ptr<CVideoPicture> big = pool.Take(704, 576);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->nWidth, 704);
    EXPECT_EQ(big->nHeight, 576);
    EXPECT_EQ(big->pixels.size(), 704u * 4 * 576);

    // Pictures outliving their pool are freed by their last holder.
    std::shared_ptr<CVideoPicture> survivor;
    {
        CVideoPicturePool gone;
        survivor = gone.Take(16, 16);
        gone.Take(16, 16).reset();
    }
    ASSERT_TRUE(survivor);
    survivor->pixels[0] = 1;
    survivor.reset();

    // At most kKeep spares are kept however many come back.
    std::shared_ptr<CVideoPicture> a = pool.Take(32, 32), b = pool.Take(32, 32),
                                   c = pool.Take(32, 32);
    a.reset();
    b.reset();
    c.reset();
    EXPECT_EQ(pool.GetSpareCount(), CVideoPicturePool::kKeep);
}

}  // namespace
