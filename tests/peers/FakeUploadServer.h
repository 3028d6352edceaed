#pragma once
// A fake picture-upload service on 127.0.0.1: a query listener that names the upload server
// and an upload listener that takes reports, written from the wire tables with byte writers
// of its own. What it answers is scripted; it keeps every byte it received.
//
// Query exchange: receives the u32 query word, answers {u8 n, host bytes, u16 port}. Upload:
// receives the u32 upload word, 284 report bytes, u32 length and the file, answers one byte.
//
// Threads: each listener and each accepted connection has a thread of its own
// (PeerConnectionServer); every public method may be called from any thread.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <functional>
#include <vector>

#include "peers/PeerConnectionServer.h"

struct FakeUploadScript {
    enum QueryMode {
        QUERY_REPLY,   // answer once the query word arrived
        QUERY_SILENT,  // keep the connection open and answer nothing
        QUERY_CLOSE,   // close at once after the query word
    };
    enum AckMode {
        ACK_AT_ONCE,  // one byte once the whole file arrived
        ACK_LATE,     // the byte after ackDelayMs
        ACK_NONE,     // never
        ACK_STALL,    // read nothing at all (the terminal's send stalls)
    };
    QueryMode query = QUERY_REPLY;
    // The reply's length byte; -1 means the length of host.
    int replyLength = -1;
    std::string host = "127.0.0.1";
    // The reply's port; 0 means the fake's own upload port.
    uint16_t port = 0;
    // The reply goes out in pieces cut at these offsets, with gapMs between them.
    std::vector<size_t> replyCuts;
    int gapMs = 0;
    AckMode ack = ACK_AT_ONCE;
    int ackDelayMs = 0;
};

class FakeUploadServer {
public:
    FakeUploadServer() = default;
    // Stops both listeners and every connection.
    ~FakeUploadServer();
    FakeUploadServer(const FakeUploadServer&) = delete;
    FakeUploadServer& operator=(const FakeUploadServer&) = delete;

    // Both listeners on 127.0.0.1, ports chosen by the system.
    bool Start();
    void Stop();
    // Applies to connections accepted from now on.
    void SetScript(const FakeUploadScript& script);

    uint16_t GetQueryPort() const { return m_query.GetPort(); }
    uint16_t GetUploadPort() const { return m_upload.GetPort(); }

    // Connections in accept order and the bytes each sent.
    size_t GetQueryCount();
    size_t GetUploadCount();
    std::vector<uint8_t> GetQueryBytes(size_t index);
    std::vector<uint8_t> GetUploadBytes(size_t index);
    // Until that connection is closed (by the terminal, or by the fake's script).
    bool WaitForQueryClosed(size_t index, int timeoutMs);
    bool WaitForUploadClosed(size_t index, int timeoutMs);
    // Tick at which a connection was closed (0 while open).
    uint32_t GetQueryCloseTick(size_t index);
    uint32_t GetUploadCloseTick(size_t index);
    // Tick (GetTickCount) at which a connection was accepted.
    uint32_t GetQueryAcceptTick(size_t index);
    uint32_t GetUploadAcceptTick(size_t index);
    bool WaitForQueries(size_t n, int timeoutMs);
    bool WaitForUploads(size_t n, int timeoutMs);
    // Until upload `index` holds a whole report and file, or the terminal closed it.
    bool WaitForUploadDone(size_t index, int timeoutMs);

private:
    struct Connection {
        int fd = -1;
        uint32_t acceptTick = 0;
        uint32_t closeTick = 0;
        bool closed = false;
        bool whole = false;
        std::vector<uint8_t> rx;
    };
    // Server thread of either listener: records the connection and returns its serve function.
    std::function<void()> OnAccept(int fd, bool upload);
    void ServeQuery(Connection* c, int wakeFd, FakeUploadScript script);
    void ServeUpload(Connection* c, int wakeFd, FakeUploadScript script);
    // Reads what arrives into c->rx until `want` bytes are there (0: until the terminal
    // closes), the wait ends or the server stops; whether `want` bytes are there.
    bool ReadUntil(Connection* c, int wakeFd, size_t want, int timeoutMs);
    // The terminal closed the connection, or the fake did.
    void MarkClosed(Connection* c);
    // Waits up to ms unless the server stops; false when it stops.
    static bool Pause(int wakeFd, int ms);

    PeerConnectionServer m_query;
    PeerConnectionServer m_upload;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex.
    FakeUploadScript m_script;
    std::vector<std::unique_ptr<Connection>> m_queries;
    std::vector<std::unique_ptr<Connection>> m_uploads;
};
