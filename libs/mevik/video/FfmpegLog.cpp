/*
 * Takes over FFmpeg's log callback, joins the pieces of a line, cleans it and prints it to stderr.
 * The pending text, the prefix flag and the current episode are kept per thread, so lines of
 * different threads do not mix. A CFfmpegLogScope makes an episode current for its lifetime, and
 * that episode's Admit decides whether a finished line is printed.
 */
#include "libs/mevik/video/FfmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

thread_local CFfmpegLogEpisode* t_pEpisode = nullptr;
// FFmpeg may build one line from several calls; the pieces gather here until its end.
thread_local std::string t_strPending;
// Tells FFmpeg whether the next piece starts a line and needs the context prefix;
// av_log_format_line2 updates it, so it must last between calls.
thread_local int t_nPrintPrefix = 1;

// "[rtsp @ 0x55d0c3a0] ..." -> "[rtsp] ...": the address differs at every attempt.
std::string StripContextPointers(std::string text) {
    size_t at;
    while ((at = text.find(" @ 0x")) != std::string::npos) {
        // Skips the five characters of " @ 0x", then the hex digits: in "[rtsp @ 0x55d0c3a0]" at
        // is 5 and end runs from 10 to 18.
        size_t end = at + 5;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
        text.erase(at, end - at);
    }
    return text;
}

void ReplaceAll(std::string* text, const std::string& what, const char* with) {
    if (what.empty()) return;
    for (size_t at = text->find(what); at != std::string::npos; at = text->find(what, at))
        text->replace(at, what.size(), with);
}

void RouteLine(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > av_log_get_level()) return;
    char piece[2048];
    av_log_format_line2(avcl, level, fmt, vl, piece, sizeof(piece), &t_nPrintPrefix);
    t_strPending += piece;
    if (t_strPending.empty()) return;
    // An unfinished line waits for its newline, but only up to 8192 bytes, so the buffer stays
    // bounded.
    if (t_strPending.back() != '\n' && t_strPending.size() < 8192) return;
    std::string line = StripUrlCredentials(StripContextPointers(std::move(t_strPending)));
    t_strPending.clear();
    if (line.back() != '\n') line.push_back('\n');
    if (t_pEpisode != nullptr && !t_pEpisode->Admit(&line)) return;
    std::fprintf(stderr, "Mevik: FFmpeg: %s", line.c_str());
}

}  // namespace

std::string StripUrlCredentials(std::string text) {
    size_t from = 0;
    while ((from = text.find("://", from)) != std::string::npos) {
        const size_t start = from + 3;
        const size_t end = text.find_first_of("/?# \t\r\n", start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        const size_t at = text.rfind('@', stop == 0 ? 0 : stop - 1);
        if (at != std::string::npos && at >= start && at < stop) text.erase(start, at + 1 - start);
        from = start;
    }
    return text;
}

bool CFfmpegLogEpisode::Admit(std::string* line) {
    for (const std::string& s : m_secrets) ReplaceAll(line, s, "***");
    // RTSP: "method DESCRIBE failed: 503 Service Unavailable".
    const size_t failed = line->find(" failed: ");
    if (line->find("method ") != std::string::npos && failed != std::string::npos) {
        m_strStatus = line->substr(failed + 9);
        while (!m_strStatus.empty() && std::isspace(static_cast<unsigned char>(m_strStatus.back())))
            m_strStatus.pop_back();
    }
    // A repeated line is refused, yet its status was stored above, so Fail can still name it on
    // later attempts.
    return m_printed.insert(*line).second;
}

// Scopes nest, as when Open calls Close; the outer episode becomes current again afterwards.
CFfmpegLogScope::CFfmpegLogScope(CFfmpegLogEpisode* episode) : m_pPrevious(t_pEpisode) {
    t_pEpisode = episode;
}

CFfmpegLogScope::~CFfmpegLogScope() { t_pEpisode = m_pPrevious; }

void InstallFfmpegLogRouter() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&RouteLine); });
}

void QuietFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        // FFmpeg's informational lines (encoder statistics, probing, request details) are
        // not for the program's output; errors still are.
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
        InstallFfmpegLogRouter();
    });
}
