// The layout settings' combo model without windows: the type items and their order, the
// number items of each type range, stored numbers brought into range, and the record.
#include <gtest/gtest.h>

#include <vector>

#include "ui/dialogs/LayoutSettingModel.h"

namespace {

// The expected order is 35, 36, 39, then 1 to 34, then 40 to 42, which makes 3 + 34 + 3 = 40. A
// type t from 1 to 34 therefore sits at index t + 2, so items[29] is type 27 and items[30] is type
// 28.
TEST(LayoutSettingModel, TypeComboHasItsFortyItemsInOrder) {
    const auto& items = LayoutTypeItems();
    // This stops the test if the size is wrong, because the lines below index up to 39.
    ASSERT_EQ(items.size(), 40u);
    std::vector<int> types;
    for (const auto& i : items) types.push_back(i.type);
    std::vector<int> expected = {35, 36, 39};
    for (int t = 1; t <= 34; ++t) expected.push_back(t);
    expected.insert(expected.end(), {40, 41, 42});
    EXPECT_EQ(types, expected);
    EXPECT_STREQ(items[3].languageKey, "vwl_setting_4_3");
    EXPECT_STREQ(items[29].languageKey, "vwl_setting_4_3") << "type 27";
    EXPECT_STREQ(items[30].languageKey, "vwl_setting_16_9") << "type 28";
    EXPECT_TRUE(items[30].formatted);
    EXPECT_STREQ(items[39].text, "nXn+1");
    EXPECT_EQ(LayoutTypeIndex(39), 2);
    EXPECT_EQ(LayoutTypeIndex(1), 3);
    EXPECT_EQ(LayoutTypeIndex(43), -1);
}

// The rows sit on both sides of most range edges: the lowest number goes from 4 to 5 between types
// 24 and 25, and type 28 has a single number where 27 has two.
TEST(LayoutSettingModel, NumberItemsFollowTheTypeRanges) {
    const struct {
        int type;
        std::vector<int> items;
    } cases[] = {
        {1, {1, 2, 3, 4, 5, 6}}, {2, {3, 4, 5, 6}},    {5, {3, 4, 5, 6}}, {6, {4, 5, 6}},   {18, {4, 5, 6}},
        {19, {2, 3, 4, 5, 6}},   {22, {2, 3, 4, 5, 6}}, {23, {4, 5, 6}},   {24, {4, 5, 6}}, {25, {5, 6}},
        {27, {5, 6}},            {28, {4}},             {34, {4}},         {35, {1, 2, 3, 4, 5, 6}},
        {42, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) EXPECT_EQ(LayoutNumberItems(c.type), c.items) << "type " << c.type;
}

TEST(LayoutSettingModel, StoredNumbersComeIntoTheirTypesRange) {
    // Type 25 offers 5 and 6, so a stored 3 becomes 5 at index 0. Type 1 ends at 6, so 9 becomes 6
    // at index 5. A number already in range is kept: 4 for type 2 is index 1 of {3, 4, 5, 6}.
    const struct {
        int type, number, selected, index;
    } cases[] = {{25, 3, 5, 0}, {28, 6, 4, 0}, {1, 0, 1, 0}, {1, 9, 6, 5}, {2, 4, 4, 1}, {19, 1, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(LayoutNumberFor(c.type, c.number), c.selected);
        EXPECT_EQ(LayoutSelectionFor(c.type, c.number, 0).numberIndex, c.index);
    }
    // Type 36 is the second combo item, hence index 1. The stored 7 gives pinpIndex 1, so it is
    // not used as an index as it stands.
    const tag_LAYOUT_SELECTION s = LayoutSelectionFor(36, 2, 7);
    EXPECT_EQ(s.typeIndex, 1);
    EXPECT_EQ(s.pinpIndex, 1);
}

TEST(LayoutSettingModel, RecordAndQuickLayouts) {
    const tag_VIDEO_WINDOWS_LAYOUT r = LayoutRecordFor(20, 5, 1, 2);
    EXPECT_EQ(r.Type, 20);
    EXPECT_EQ(r.Number, 5);
    EXPECT_EQ(r.PINP, 1);
    EXPECT_EQ(r.Screen, 2);
    EXPECT_EQ(r.Reserved, 0);
    EXPECT_EQ(kQuickLayouts[0].id, 1073u);
    EXPECT_EQ(kQuickLayouts[QUICK_LAYOUT_COUNT - 1].id, 1093u);
    EXPECT_EQ(kQuickLayouts[3].type, 39);
}

}  // namespace
