#pragma once
// The recorder of ".con" files as the channels and the record layer see it.
//
// A recording is one IAVMediaRecord; every recorded stream (video or audio of one channel,
// or the record layer's annotations) writes through an IAVMediaStream created by it. Both
// end with their own Close, which deletes the object: the pointer is invalid afterwards.

#include <cstdint>

#include "platform/Win32Types.h"

class IAVMediaStream {
public:
    // Any thread; the calls of one holder are serialised by that holder (the channel's
    // record lock), and the stream serialises the calls of different holders of one key.
    // Drops what the stream cannot use yet (frames before the first key frame, picture
    // frames before the picture size is known); see the README.
    virtual void WriteFrame(const void* data, uint32_t length, uint8_t payloadType,
                            uint8_t key, uint32_t timestamp) = 0;
    // Any thread. Gives up this holder's share of the stream; the last holder's Close queues
    // the stop marker and deletes the stream.
    virtual void Close() = 0;

protected:
    // Streams end through Close (or the recording's Close), never through delete.
    virtual ~IAVMediaStream() = default;
};

class IAVMediaRecord {
public:
    // Owner thread. Creates the file ("wb"), writes the header and starts the writer. False
    // when a file is already open (it stays as it is) or the file cannot be created. The
    // notify message is posted to the window once when the file nears the 4 GiB that its
    // header can describe; the owner then starts the next file. `reserved` is not read.
    virtual bool Open(const char* path, const char* reserved, uint32_t kind, HWND notifyWindow,
                      uint32_t notifyMessage) = 0;
    // Owner thread. Stops the writer, drops the streams still open (without stop markers),
    // writes what is still queued, completes the header, closes the file and deletes the
    // recorder: the pointer is invalid afterwards.
    virtual void Close() = 0;
    // Any thread. The stream of that key, created when none is open, with one more holder.
    // False without out.
    virtual bool CreateStream(uint8_t streamType, uint32_t ownerId, uint32_t channelNumber,
                              IAVMediaStream** out) = 0;

protected:
    virtual ~IAVMediaRecord() = default;
};

// Any thread. A new, closed recorder in *out; false for a null out or when none can be made.
bool CreateIAVMediaRecord(IAVMediaRecord** out);
