#pragma once
// A relay link's socket as the packet reader's byte source: the header without a limit of
// its own (the upkeep's silence limit ends a dead link), the payload within its own limit.

#include "framework/net/ZRTcpSocket.h"
#include "media/relay/RelayStreamReader.h"
#include "platform/Win32Types.h"

class RelaySocketSource : public IRelayByteSource {
public:
    RelaySocketSource(ZRTcpSocket& socket, DWORD payloadMs)
        : m_Socket(socket), m_dwPayloadMs(payloadMs) {}
    bool ReadHeader(uint8_t* buf, uint32_t n) override {
        return m_Socket.RecvAll(buf, static_cast<int32_t>(n)) == n;
    }
    bool ReadPayload(uint8_t* buf, uint32_t n) override {
        return m_Socket.RecvAllDeadlineMs(buf, static_cast<int32_t>(n), m_dwPayloadMs, 100) == n;
    }

private:
    ZRTcpSocket& m_Socket;
    const DWORD m_dwPayloadMs;
};
