#pragma once
// The resident set of this process, for the memory benchmarks.

#include <unistd.h>

#include <cstdio>

// Resident set size in KiB (0 when /proc cannot be read).
inline long RssKiB() {
    FILE* f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
