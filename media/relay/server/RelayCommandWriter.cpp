/*
 * Sends each command with one gathered, non-blocking write of the bytes still kept, the new header
 * and the new data. Send and Flush both go through WriteLocked, which afterwards keeps whatever
 * the socket left over, so m_Kept holds the unsent tail of the byte stream in wire order. One
 * mutex covers the write and the update of m_Kept together; two senders could otherwise mix their
 * bytes.
 */
#include "media/relay/server/RelayCommandWriter.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

#include "media/relay/MediaPacket.h"

RelayCommandWriter::RelayCommandWriter(ZRTcpSocket& socket, uint64_t keptLimit)
    : m_Socket(socket), m_qwKeptLimit(keptLimit) {}

RelayCommandWriter::Result RelayCommandWriter::Send(uint16_t code, uint32_t tick,
                                                    const void* data, uint32_t len) {
    if (len > RELAY_COMMAND_MAX_DATA || (len != 0 && data == nullptr)) {
        return Result::Refused;
    }
    uint8_t head[MEDIA_PACKET_HEADER_SIZE];
    EncodeMediaHeader(head, tag_MEDIA_PACKET_HEADER{MEDIA_PAYLOAD_CONTROL, 0, code, tick, len});
    std::lock_guard<std::mutex> lock(m_Mutex);
    return WriteLocked(head, sizeof(head), data, len);
}

bool RelayCommandWriter::Flush() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Kept.empty()) {
        WriteLocked(nullptr, 0, nullptr, 0);
    }
    return !m_Kept.empty();
}

void RelayCommandWriter::Reset() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The memory goes too: a link whose peer stopped reading may have grown it.
    std::vector<uint8_t>().swap(m_Kept);
}

bool RelayCommandWriter::HasKept() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_Kept.empty();
}

RelayCommandWriter::Result RelayCommandWriter::WriteLocked(const uint8_t* head, size_t headLen,
                                                           const void* data, size_t dataLen) {
    const size_t add = headLen + dataLen;
    // Refusing happens before a byte is written, so the stream stays whole. With a limit of 1000
    // and 990 bytes kept, a bare 12-byte header would make 1002 and is refused.
    if (m_qwKeptLimit != 0 && !m_Kept.empty() && m_Kept.size() + add > m_qwKeptLimit) {
        // Not sent: the peer has not taken the earlier commands.
        return Result::Refused;
    }
    // At most three pieces, in wire order: kept bytes, header, data. The first points into m_Kept,
    // which must not change until the send has returned.
    iovec iov[3];
    int count = 0;
    if (!m_Kept.empty()) {
        iov[count++] = iovec{m_Kept.data(), m_Kept.size()};
    }
    if (headLen != 0) {
        iov[count++] = iovec{const_cast<uint8_t*>(head), headLen};
    }
    if (dataLen != 0) {
        iov[count++] = iovec{const_cast<void*>(data), dataLen};
    }
    if (count == 0) {
        return Result::Sent;
    }
    const int fd = m_Socket.GetHandle();
    if (fd < 0) {
        return Result::Refused;
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(count);
    long n = m_Socket.SendMsgOn(fd, &msg, MSG_DONTWAIT);
    if (n < 0) {
        // A full socket or an interrupted call counts as 0 bytes taken: the whole command is then
        // kept and reported as Sent. Other errors leave m_Kept as it was.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return Result::Failed;
        }
        n = 0;
    }
    // What the socket did not take stays, the kept bytes first.
    size_t done = static_cast<size_t>(n);
    const size_t kept = m_Kept.size();
    // The count is used up piece by piece. With 20 kept, a 12-byte header, 8 data bytes and 25
    // taken, the kept bytes go, 5 header bytes are done, and 7 header plus 8 data bytes are kept.
    if (done >= kept) {
        done -= kept;
        m_Kept.clear();
    } else {
        m_Kept.erase(m_Kept.begin(), m_Kept.begin() + static_cast<std::ptrdiff_t>(done));
        done = 0;
    }
    if (done < headLen) {
        m_Kept.insert(m_Kept.end(), head + done, head + headLen);
        // Part of the header is still waiting, so none of the data went out and all of it must be
        // kept.
        done = 0;
    } else {
        done -= headLen;
    }
    if (done < dataLen) {
        const auto* d = static_cast<const uint8_t*>(data);
        m_Kept.insert(m_Kept.end(), d + done, d + dataLen);
    }
    return Result::Sent;
}
