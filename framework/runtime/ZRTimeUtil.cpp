/*
 * Converts between seconds since 1970 and local calendar fields. Text and record output share one
 * helper around localtime_r, and the way back goes through mktime after a range check.
 */
#include "framework/runtime/ZRTimeUtil.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

bool LocalTime(int64_t time, struct tm* out) {
    time_t t = time == 0 ? ::time(nullptr) : static_cast<time_t>(time);
    // localtime_r fills the caller's struct, so threads share no result buffer. The year must fit
    // the record's 16-bit field: 65535 passes, 65536 is refused.
    return localtime_r(&t, out) != nullptr && out->tm_year + 1900 >= 0 &&
           out->tm_year + 1900 <= 0xFFFF;
}

}  // namespace

bool FormatDateTime(char* out, size_t outSize, int64_t time) {
    if (!out || outSize == 0) return false;
    out[0] = '\0';
    struct tm tm;
    if (!LocalTime(time, &tm)) return false;
    snprintf(out, outSize, "%d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return true;
}

bool Time64ToDateTime(tag_DATE_TIME* out, int64_t time) {
    if (!out) return false;
    memset(out, 0, sizeof *out);
    struct tm tm;
    if (!LocalTime(time, &tm)) return false;
    out->year = static_cast<uint16_t>(tm.tm_year + 1900);
    out->month = static_cast<uint8_t>(tm.tm_mon + 1);
    out->day = static_cast<uint8_t>(tm.tm_mday);
    out->hour = static_cast<uint8_t>(tm.tm_hour);
    out->minute = static_cast<uint8_t>(tm.tm_min);
    // A leap second (60) is kept as it is.
    out->second = static_cast<uint8_t>(tm.tm_sec);
    out->weekday = static_cast<uint8_t>(tm.tm_wday);
    return true;
}

int64_t DateTimeToTime64(const tag_DATE_TIME* dt) {
    if (!dt) return 0;
    // The check is per field, not per month: 31 April passes, and mktime turns it into 1 May.
    if (dt->month < 1 || dt->month > 12 || dt->day < 1 || dt->day > 31 || dt->hour > 23 ||
        dt->minute > 59 || dt->second > 60)
        return 0;
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    // struct tm counts years from 1900 and months from 0, so March 2019 is stored as 119 and 2.
    tm.tm_year = dt->year - 1900;
    tm.tm_mon = dt->month - 1;
    tm.tm_mday = dt->day;
    tm.tm_hour = dt->hour;
    tm.tm_min = dt->minute;
    tm.tm_sec = dt->second;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) {
        // -1 is also 23:59:59 on 31 Dec 1969 UTC; mktime reports that by normalising.
        if (tm.tm_year != dt->year - 1900 || tm.tm_mon != dt->month - 1) return 0;
    }
    return static_cast<int64_t>(t);
}
