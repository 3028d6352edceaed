/*
 * Reads the sample directory from a text file, one entry per line, into a flat list that Of and
 * Find search from front to back. The table of number fields per kind drives the parsing, and a
 * kind missing from it fails the load.
 */
#include "peers/demo/DemoDirectory.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {

// Number fields per kind before the name (user: three, then the account).
const std::map<std::string, int> kNumbers = {
    {"department", 2}, {"device", 2}, {"camera", 3}, {"station", 2},
    {"talkgroup", 2},  {"radio", 3},  {"usergroup", 2}, {"user", 3}, {"member", 3},
};

}  // namespace

// The pointers lead into entries, so they hold only until that vector grows or is changed.
std::vector<const DemoEntry*> DemoDirectory::Of(const std::string& kind) const {
    std::vector<const DemoEntry*> out;
    for (const DemoEntry& e : entries) {
        if (e.kind == kind) out.push_back(&e);
    }
    return out;
}

const DemoEntry* DemoDirectory::Find(const std::string& kind, uint32_t id) const {
    for (const DemoEntry& e : entries) {
        if (e.kind == kind && e.id == id) return &e;
    }
    return nullptr;
}

bool LoadDemoDirectory(const std::string& path, DemoDirectory* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        DemoEntry e;
        if (!(fields >> e.kind)) continue;
        const auto known = kNumbers.find(e.kind);
        if (known == kNumbers.end()) {
            *error = path + ":" + std::to_string(number) + ": unknown entry '" + e.kind + "'";
            return false;
        }
        // Numbers fill these in order: "device 5 2 North gate" gives id 5, parent 2 and the name
        // "North gate", while value stays 0.
        uint32_t* slots[] = {&e.id, &e.parent, &e.value};
        bool ok = true;
        for (int i = 0; i < known->second; ++i) ok = ok && static_cast<bool>(fields >> *slots[i]);
        if (e.kind == "user") ok = ok && static_cast<bool>(fields >> e.account);
        std::getline(fields >> std::ws, e.name);
        if (!ok || e.name.empty() || e.id == 0) {
            *error = path + ":" + std::to_string(number) + ": malformed " + e.kind;
            return false;
        }
        // Entries are appended, so after a failure the ones from earlier lines remain in out.
        out->entries.push_back(std::move(e));
    }
    return true;
}
