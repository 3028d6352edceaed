#pragma once
// The terminal's built-in stream relay as channels see it. One instance, created by the
// channel manager with CreateIVideoMCUManager and started in client mode; Stop ends it and
// deletes the object.
//
// Threads: Start and Stop on the owner's thread; the source operations on the channels'
// threads; the rates from any thread.

#include <cstdint>

#include "media/relay/RelayTiming.h"

class IVideoLocalSource;
class IVideoReceiveSource;
class ZRThreadPool;

class IVideoMCUManager {
public:
    // localMode 0: client start (the terminal passes port 0, 0, 0, one worker). False only
    // when the maintenance thread does not start; a failed client start shows as missing
    // managers (the Create operations fail) and a listen port of 0.
    // localMode 1: the stand-alone relay (relay-server mode); the listen port is the
    // installation's, not port. False also when the watchdog socket cannot be opened.
    virtual bool Start(uint16_t port, uint8_t localMode, uint8_t ccsEnabled, uint32_t workers) = 0;
    // Tears everything down and deletes the object: the pointer is invalid afterwards.
    virtual void Stop() = 0;
    // Proxy settings for the relay's outgoing links; false for a value longer than its field.
    virtual bool SetProxyServer(uint32_t type, const char* host, uint16_t port) = 0;
    virtual bool SetProxyAuth(uint8_t flag, const char* user, const char* password) = 0;
    // kbit/s over all relay links in the last full second.
    virtual double GetSendBitrate() = 0;
    virtual double GetReceiveBitrate() = 0;
    // The port subscribers reach the terminal on; 0 when nothing listens.
    virtual uint16_t GetListenPort() = 0;
    virtual bool HasLocalSource(uint32_t id) = 0;
    virtual bool IsLocalSource(IVideoLocalSource* source) = 0;
    virtual void DestroyLocalSource(uint32_t id) = 0;
    // A new source owned by the manager, registered under id; false when id is in use.
    virtual bool CreateLocalSource(uint32_t id, IVideoLocalSource** out) = 0;
    virtual bool CreateReceiveSource(uint32_t id, IVideoReceiveSource** out) = 0;
    // The pool the stream loops run on (borrowed).
    virtual bool GetThreadPool(ZRThreadPool** out) = 0;

protected:
    ~IVideoMCUManager() = default;
};

// A new stopped relay whose interface is stored in *out; false for a null out or when the
// object cannot be created. The take-over check follows [Relay] TakeoverCheck of
// "data\nuvro.ini" (on when missing).
bool CreateIVideoMCUManager(IVideoMCUManager** out);
// The same with the time limits a test passes (take-over check on).
bool CreateIVideoMCUManager(IVideoMCUManager** out, const tag_RELAY_TIMING& timing);
