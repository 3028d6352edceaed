// The display list follows the screens of the Qt platform (two offscreen screens here).

#include <gtest/gtest.h>

#include "libs/mevik/render/MevikDisplay.h"
#include "support/QtTestEnvironment.h"

// The second screen starts at 1920,120 and measures 1280 by 1024, so its right and bottom edges
// are 3200 and 1144. A mix-up of size and edge would pass on the first screen but fail here.
TEST(MevikDisplay, ListsEveryScreenWithItsRectangle) {
    ASSERT_TRUE(InitMyDDraw());
    ASSERT_EQ(2, GetDDrawCount());
    struct Case {
        int index;
        RECT rc;
    } cases[] = {{0, {0, 0, 1920, 1080}}, {1, {1920, 120, 3200, 1144}}};
    for (const Case& c : cases) {
        // Starting from -1 shows that the call fills in all four edges.
        RECT rc{-1, -1, -1, -1};
        ASSERT_TRUE(GetDDrawRect(c.index, &rc)) << c.index;
        EXPECT_EQ(c.rc.left, rc.left) << c.index;
        EXPECT_EQ(c.rc.top, rc.top) << c.index;
        EXPECT_EQ(c.rc.right, rc.right) << c.index;
        EXPECT_EQ(c.rc.bottom, rc.bottom) << c.index;
    }
    RECT untouched{7, 7, 7, 7};
    EXPECT_FALSE(GetDDrawRect(2, &untouched));
    EXPECT_FALSE(GetDDrawRect(-1, &untouched));
    EXPECT_EQ(7, untouched.left);
    EXPECT_FALSE(GetDDrawRect(0, nullptr));
}
