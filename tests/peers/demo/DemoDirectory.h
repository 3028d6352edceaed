#pragma once
// The demo's sample directory (sample-directory.txt): what the demo management server
// serves and what the demo publisher publishes. The file's own comment gives its lines.

#include <cstdint>
#include <string>
#include <vector>

struct DemoEntry {
    std::string kind;  // department, device, camera, station, talkgroup, radio, usergroup, user, member
    uint32_t id = 0;
    uint32_t parent = 0;  // department, device, station, talk group or group; member: stream key
    uint32_t value = 0;   // camera: number on the device; radio: department; user: terminal id;
                         // member: role in the meeting (4 host, 5 attendee)
    std::string account;  // user only
    std::string name;
};

struct DemoDirectory {
    std::vector<DemoEntry> entries;
    std::vector<const DemoEntry*> Of(const std::string& kind) const;
    const DemoEntry* Find(const std::string& kind, uint32_t id) const;
};

// False with a line number and reason in *error when the file cannot be read or a line is
// malformed.
bool LoadDemoDirectory(const std::string& path, DemoDirectory* out, std::string* error);
