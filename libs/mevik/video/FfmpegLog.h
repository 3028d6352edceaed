#pragma once
// FFmpeg's own log lines through the library's logger (stderr, "Mevik: FFmpeg: ..."). Lines
// above FFmpeg's log level (errors unless set otherwise) are dropped; every line loses the
// user part of any URL in it and the pointer FFmpeg prints after the context name.
//
// A capture that retries a broken camera would repeat FFmpeg's line at every attempt, so a
// capture routes the lines logged on its own thread to its CFfmpegLogEpisode: each distinct
// line is printed once per episode (a new episode starts when the camera has run), and the
// camera's credentials are cut out of it.

#include <set>
#include <string>
#include <vector>

class CFfmpegLogEpisode {
public:
    // Owner thread. Strings (account, password, their encoded forms) never to print.
    void SetSecrets(std::vector<std::string> secrets) { m_secrets = std::move(secrets); }
    // Owner thread: the camera ran; lines may be printed again.
    void NewEpisode() { m_printed.clear(); }
    // Owner thread: forget what the last attempt said.
    void NewAttempt() { m_strStatus.clear(); }
    // The status a server gave in the last attempt (e.g. "503 Service Unavailable"), if
    // FFmpeg logged one.
    const std::string& Status() const { return m_strStatus; }

    // Called by the log router on the owner thread: true when `line` (cleaned) is to print.
    bool Admit(std::string* line);

private:
    std::vector<std::string> m_secrets;
    std::set<std::string> m_printed;
    std::string m_strStatus;
};

// Routes FFmpeg lines logged on this thread to an episode while it exists (owner thread).
class CFfmpegLogScope {
public:
    explicit CFfmpegLogScope(CFfmpegLogEpisode* episode);
    ~CFfmpegLogScope();
    CFfmpegLogScope(const CFfmpegLogScope&) = delete;
    CFfmpegLogScope& operator=(const CFfmpegLogScope&) = delete;

private:
    CFfmpegLogEpisode* m_pPrevious;
};

// Installs the router as FFmpeg's log callback, once. Any thread.
void InstallFfmpegLogRouter();
// Lowers FFmpeg's informational level to errors (a level chosen elsewhere stays) and
// installs the router, once. Any thread.
void QuietFfmpegLog();

// `text` with the user part of every "scheme://user@host" removed. Any thread.
std::string StripUrlCredentials(std::string text);
