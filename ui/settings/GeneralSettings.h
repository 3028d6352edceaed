#pragma once
// The general switches of "data\nuvro.ini" that the rest of the program reads and writes
// through the general settings page's accessors (the main window, the shortcut keys, the
// video wall, the meeting layer). Any thread; read at the point of use.

// [Generic] ShowMainTree, default 1: the navigation tree is shown.
bool ReadShowMainTree();
// [Generic] ShowVideoTitle, default 1: every video cell shows its title bar.
bool ReadShowVideoTitle();
// [Generic] AutoJoinMeeting, default 1: join a meeting automatically.
bool ReadAutoJoinMeeting();
// [Generic] AutoMeetingRecord, default 0: start recording when a meeting is joined.
bool ReadAutoMeetingRecord();
// Write 1 or 0; false when the file cannot be written.
bool WriteShowMainTree(bool show);
bool WriteShowVideoTitle(bool show);
