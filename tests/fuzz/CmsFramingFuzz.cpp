// libFuzzer target over the framing of the management-server and meeting-control links
// before dispatch: the input is the byte stream a server sends, written into one end of a
// socket pair whose other end the link's receive loop reads. Every queued block must be a
// whole frame of the input, in order, keep-alives (with any payload) left out; what the
// link's own writer frames from the same fields must be the same bytes.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cms/CMSFramedLink.h"
#include "framework/runtime/MsgHeader.h"
#include "fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    WriteFuzzSeeds(argc, argv,
                   {FuzzFrame(1, 0, "") + FuzzFrame(80001, 7, std::string(125, '\0')),
                    FuzzFrame(1, 0, FuzzFrame(80009, 5, "abc")) + FuzzFrame(80011, 7, "xy"),
                    FuzzFrame(83006, 3, "") + FuzzFrame(2, 0, "abc"),
                    std::string("\x20\x10\0\0", 4) + FuzzFrame(5, 0, "x"),
                    FuzzFrame(9, 0, "").substr(0, 12) + FuzzLe32(40960001)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
    int buf = 1 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(fds[0], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) abort();
        sent += static_cast<size_t>(n);
    }
    close(fds[0]);

    CCMSFramedLink link;
    tag_CMS_LINK_TIMING timing;
    timing.dwReadWaitMs = 1000;
    link.SetTiming(timing);
    link.Socket().Attach(fds[1]);
    std::atomic<uint8_t> stop{0};
    const CMS_RECV_END end = link.ReceiveFrames(stop, 0, 0);
    if (end == CMS_RECV_STOPPED) abort();

    // Walk the input beside the queue.
    size_t pos = 0;
    while (uint8_t* block = link.RecvQueue().Pop()) {
        tag_MSG_HEADER h;
        for (;;) {
            if (size - pos < MSG_HEADER_SIZE ||
                DecodeMsgHeader(data + pos, size - pos, &h) != MsgHeaderCheck::Ok) {
                abort();  // a block the input holds no whole frame for
            }
            if (size - pos < MSG_HEADER_SIZE + h.len) abort();
            if (h.cmd != MSG_CMD_KEEPALIVE) break;
            // A keep-alive is read whole, payload and all, and dropped.
            pos += MSG_HEADER_SIZE + h.len;
        }
        const size_t frame = MSG_HEADER_SIZE + h.len;
        if (memcmp(block, data + pos, frame) != 0) abort();
        // The writer's framing of the same fields gives the same bytes.
        if (!link.QueueFrame(h.param, h.cmd, block + MSG_HEADER_SIZE, static_cast<int32_t>(h.len)))
            abort();
        uint8_t* framed = link.SendQueue().Pop();
        if (!framed) abort();
        if (memcmp(framed, data + pos, frame) != 0) abort();
        delete[] framed;
        delete[] block;
        pos += frame;
    }
    link.Socket().Close();
    return 0;
}
