#pragma once
// A stand-in updater for tests: a shell script that writes each of its arguments on a line
// of its own into a record file, which appears whole (written aside, then renamed).

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace updatetest {

inline void WriteRecordingUpdater(const std::string& path, const std::string& record) {
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                        << record << ".tmp'\nmv '" << record << ".tmp' '" << record << "'\n";
    chmod(path.c_str(), 0700);
}

// The record's text, or "" while there is none.
inline std::string ReadRecord(const std::string& record) {
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace updatetest
