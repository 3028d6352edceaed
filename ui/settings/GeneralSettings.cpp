/*
 * Reads and writes on/off switches in one section of the ini file, with every accessor going
 * through ReadFlag or WriteFlag; nothing is cached here.
 */
#include "ui/settings/GeneralSettings.h"

#include "libs/mevik/core/MevikIni.h"

namespace {

constexpr const char* kIni = "data\\nuvro.ini";

// Any non-zero number counts as on, so 2 reads as true.
bool ReadFlag(const char* key, int def) { return ReadIniInt("Generic", key, def, kIni) != 0; }
bool WriteFlag(const char* key, bool on) { return WriteIniInt("Generic", key, on ? 1 : 0, kIni) != FALSE; }

}  // namespace

bool ReadShowMainTree() { return ReadFlag("ShowMainTree", 1); }
bool ReadShowVideoTitle() { return ReadFlag("ShowVideoTitle", 1); }
bool ReadAutoJoinMeeting() { return ReadFlag("AutoJoinMeeting", 1); }
bool ReadAutoMeetingRecord() { return ReadFlag("AutoMeetingRecord", 0); }
bool WriteShowMainTree(bool show) { return WriteFlag("ShowMainTree", show); }
bool WriteShowVideoTitle(bool show) { return WriteFlag("ShowVideoTitle", show); }
