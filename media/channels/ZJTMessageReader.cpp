/*
 * Loops over header and payload, consuming each payload completely so that the next read starts at
 * a header. Any failed read or check simply returns, and a stop request is noticed between
 * messages.
 */
#include "media/channels/ZJTMessageReader.h"

#include "framework/runtime/MsgHeader.h"
#include "media/channels/CMyAVChannelBase.h"
#include "media/channels/CZJTSession.h"

void ReadZJTMessages(IZJTMessageLink& link, BYTE* payload) {
    constexpr DWORD kMaxFrame = static_cast<DWORD>(CMyAVChannelBase::kMaxAudioFrameBytes);
    while (!link.IsStopRequested()) {
        BYTE head[MSG_HEADER_SIZE];
        if (!link.ReadHeader(head)) return;
        tag_MSG_HEADER header{};
        // A wrong magic or a length above the framework's cap ends the link.
        if (DecodeMsgHeader(head, MSG_HEADER_SIZE, &header) != MsgHeaderCheck::Ok) return;
        link.OnMessageHeader();
        // An audio frame too long for the payload buffer takes the drop branch instead of
        // overrunning it.
        if (header.cmd == ZJT_CMD_AUDIO && header.len <= kMaxFrame) {
            if (!link.ReadPayload(payload, header.len)) return;
            if (header.len > 0) link.OnStationAudio(payload, header.len);
        } else if (!link.DropPayload(header.len)) {
            return;
        }
    }
}
