#pragma once
// The layout settings' combo model as plain functions, tested without windows: the 40 items
// of the type combo, the number items a type allows, the selections a stored layout opens on,
// the record the selections make, and the eighteen quick layouts.

#include <string>
#include <vector>

#include "cms/CVideoWindowsLayout.h"
#include "platform/Win32Types.h"

// One item of the type combo: its type (the item data) and its label, either a fixed text or
// a language key; a key with `formatted` is a format that takes the type.
struct tag_LAYOUT_TYPE_ITEM {
    WORD type;
    const char* languageKey;  // null: `text` is the label
    const char* text;
    bool formatted;
};
// The 40 items in the combo's order.
const std::vector<tag_LAYOUT_TYPE_ITEM>& LayoutTypeItems();
// The label as the combo shows it (ANSI).
std::string LayoutTypeLabel(const tag_LAYOUT_TYPE_ITEM& item);
// The position of a type in the items, or -1.
int LayoutTypeIndex(int type);

// The numbers a type allows, minimum to maximum.
int LayoutNumberMin(int type);
int LayoutNumberMax(int type);
std::vector<int> LayoutNumberItems(int type);
// A stored number brought into its type's range: raised to the minimum, lowered to the
// maximum.
int LayoutNumberFor(int type, int number);

// What the three combos select for a stored layout (-1: no item).
struct tag_LAYOUT_SELECTION {
    int typeIndex = -1;
    int numberIndex = -1;
    int pinpIndex = 0;
};
tag_LAYOUT_SELECTION LayoutSelectionFor(int type, int number, int pinp);
// The record the dialog applies to a screen.
tag_VIDEO_WINDOWS_LAYOUT LayoutRecordFor(int type, int number, int pinp, int screen);

// A quick layout button: its control, caption and the layout it applies.
struct tag_QUICK_LAYOUT {
    UINT id;
    const char* caption;
    WORD type;
    WORD number;
};
constexpr int QUICK_LAYOUT_COUNT = 18;
extern const tag_QUICK_LAYOUT kQuickLayouts[QUICK_LAYOUT_COUNT];
