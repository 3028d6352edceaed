/*
 * Translates stored layouts into combo positions and combo values into layout records. A type's
 * position comes from one ordered table, and a number's position is its distance from the type's
 * minimum, so the ranges and the number items must stay in step. LayoutRecordFor narrows its
 * values to the record's fields without clamping them to a range.
 */
#include "ui/dialogs/LayoutSettingModel.h"

#include <algorithm>

#include "libs/uxora/Language.h"

// Each row's number lies in its type's range below: "L10" is type 2 with 5, within 3 to 6.
const tag_QUICK_LAYOUT kQuickLayouts[QUICK_LAYOUT_COUNT] = {
    {1073, "1x1", 1, 1},   {1076, "2x1", 35, 1},  {1077, "2x2", 1, 2},   {1078, "2x3", 39, 1},
    {1079, "L6", 2, 3},    {1080, "L8", 2, 4},    {1081, "3x3", 1, 3},   {1082, "L10", 2, 5},
    {1083, "4x4", 1, 4},   {1084, "1+4", 20, 4},  {1086, "1+5", 20, 5},  {1087, "1+6", 20, 6},
    {1088, "1_4", 21, 4},  {1095, "1_5", 21, 5},  {1103, "1_6", 21, 6},  {1091, "12+1", 10, 4},
    {1092, "2+8", 11, 4},  {1093, "2_8", 12, 4},
};

const std::vector<tag_LAYOUT_TYPE_ITEM>& LayoutTypeItems() {
    static const std::vector<tag_LAYOUT_TYPE_ITEM> items = [] {
        std::vector<tag_LAYOUT_TYPE_ITEM> v = {
            {35, "vwl_setting_2_4_3", nullptr, false},
            {36, "vwl_setting_2_16_9", nullptr, false},
            {39, nullptr, "2X3", false},
        };
        // Three items come first, so a type is not its own position: type 1 is at index 3 and type
        // 34 at 36.
        for (WORD t = 1; t <= 34; ++t) v.push_back({t, t <= 27 ? "vwl_setting_4_3" : "vwl_setting_16_9", nullptr, true});
        v.push_back({40, nullptr, "nXn+nXn", false});
        v.push_back({41, nullptr, "1+nXn", false});
        v.push_back({42, nullptr, "nXn+1", false});
        return v;
    }();
    return items;
}

std::string LayoutTypeLabel(const tag_LAYOUT_TYPE_ITEM& item) {
    if (item.languageKey == nullptr) return item.text;
    if (item.formatted) return FormatLanguageString("NUVRO", item.languageKey, "d", static_cast<int>(item.type));
    return GetLanguageString("NUVRO", item.languageKey);
}

int LayoutTypeIndex(int type) {
    const auto& items = LayoutTypeItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].type == type) return static_cast<int>(i);
    }
    return -1;
}

int LayoutNumberMin(int type) {
    if (type >= 2 && type <= 5) return 3;
    if ((type >= 6 && type <= 18) || type == 23 || type == 24) return 4;
    if (type >= 19 && type <= 22) return 2;
    if (type >= 25 && type <= 27) return 5;
    if (type >= 28 && type <= 34) return 4;
    // Reached by type 1 and by the types above 34.
    return 1;
}

// Types 28 to 34 have 4 as both minimum and maximum, so their number combo holds a single item.
int LayoutNumberMax(int type) { return type >= 28 && type <= 34 ? 4 : 6; }

std::vector<int> LayoutNumberItems(int type) {
    std::vector<int> v;
    for (int n = LayoutNumberMin(type); n <= LayoutNumberMax(type); ++n) v.push_back(n);
    return v;
}

int LayoutNumberFor(int type, int number) {
    return std::clamp(number, LayoutNumberMin(type), LayoutNumberMax(type));
}

tag_LAYOUT_SELECTION LayoutSelectionFor(int type, int number, int pinp) {
    tag_LAYOUT_SELECTION s;
    s.typeIndex = LayoutTypeIndex(type);
    // Type 2 with 5 gives 5 - 3 = 2, and a stored 9 is first lowered to 6, giving 3. An unlisted
    // type has typeIndex -1 but still gets a number index, from the range 1 to 6.
    s.numberIndex = LayoutNumberFor(type, number) - LayoutNumberMin(type);
    s.pinpIndex = pinp != 0 ? 1 : 0;
    return s;
}

tag_VIDEO_WINDOWS_LAYOUT LayoutRecordFor(int type, int number, int pinp, int screen) {
    tag_VIDEO_WINDOWS_LAYOUT r{};
    r.Type = static_cast<WORD>(type);
    r.Number = static_cast<WORD>(number);
    r.PINP = static_cast<BYTE>(pinp != 0 ? 1 : 0);
    r.Screen = static_cast<int8_t>(screen);
    r.Reserved = 0;
    return r;
}
