#pragma once
// The process tree as /proc shows it, for the demo's tests and its benchmark: which processes
// a launcher started, and all that they started in turn.

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace demotest {

// The parent of every process.
inline std::map<pid_t, pid_t> ProcessParents() {
    std::map<pid_t, pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        char state = 0;
        int ppid = 0;
        if (close != std::string::npos && sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2) {
            out[static_cast<pid_t>(std::stoi(name))] = static_cast<pid_t>(ppid);
        }
    }
    return out;
}

// The processes whose parent is `parent`.
inline std::set<pid_t> ChildrenOf(pid_t parent) {
    std::set<pid_t> out;
    for (const auto& [pid, ppid] : ProcessParents()) {
        if (ppid == parent) out.insert(pid);
    }
    return out;
}

// `root` and every process below it.
inline std::set<pid_t> TreeOf(pid_t root) {
    const std::map<pid_t, pid_t> parents = ProcessParents();
    std::set<pid_t> out = {root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parents) grew = (out.count(ppid) && out.insert(pid).second) || grew;
    }
    return out;
}

}  // namespace demotest
