// VISCA packets: 8x (x the camera), command bytes, FF.
#include <cstring>

#include "media/ptz/PTZEncoders.h"

using namespace ptz;

namespace {

// Pan-tilt direction bytes (VV WW 0x 0y) of the published set: 01 left or up, 02 right or
// down, 03 hold.
struct Direction {
    BYTE pan, tilt;
};
bool DirectionOf(DWORD cmd, Direction* d) {
    switch (cmd) {
        case PTZ_UP: *d = {0x03, 0x01}; return true;
        case PTZ_DOWN: *d = {0x03, 0x02}; return true;
        case PTZ_LEFT: *d = {0x01, 0x03}; return true;
        case PTZ_RIGHT: *d = {0x02, 0x03}; return true;
        case PTZ_UP_RIGHT: *d = {0x02, 0x01}; return true;
        case PTZ_DOWN_RIGHT: *d = {0x02, 0x02}; return true;
        case PTZ_UP_LEFT: *d = {0x01, 0x01}; return true;
        case PTZ_DOWN_LEFT: *d = {0x01, 0x02}; return true;
        default: return false;
    }
}

// A VISCA speed byte is 01 at the least.
BYTE AtLeastOne(BYTE v) { return v ? v : BYTE{1}; }

struct Packet {
    BYTE b[PTZWrite::kMaxBytes] = {};
    size_t n = 0;
    void Put(std::initializer_list<BYTE> bytes) {
        for (BYTE v : bytes) b[n++] = v;
    }
};

// The packet of one command, or false for none. `head` is 8x.
bool Build(const PTZArgs& a, BYTE head, Packet* p) {
    const DWORD cmd = a.command;
    const DWORD proto = a.protocol;
    Direction d{};
    const BYTE preset = static_cast<BYTE>(a.param & 0x7F);
    const BYTE zoomSpeed = Scale(a.speed, 7);

    // Pan and tilt. Only "PTC_150S" moves diagonally; 3 has no stops of the diagonals.
    if (Between(cmd, PTZ_UP_RIGHT, PTZ_DOWN_LEFT) && proto != PTZ_PROTOCOL_PTC_150S) return false;
    if (Between(cmd, 212, 215) && proto == PTZ_PROTOCOL_VISCA_PORT) return false;
    if (DirectionOf(cmd, &d)) {
        BYTE vv = 0, ww = 0;
        switch (proto) {
            case PTZ_PROTOCOL_VISCA_PORT: {
                // The moving axis at speed x 20 / 100, the other at 00.
                const BYTE s = Scale(a.speed, 20);
                vv = d.pan == 0x03 ? 0 : s;
                ww = d.tilt == 0x03 ? 0 : s;
                break;
            }
            case PTZ_PROTOCOL_PTC_150S:
                vv = ww = AtLeastOne(Scale(a.speed, 24));
                break;
            default:
                vv = AtLeastOne(Scale(a.speed, 8));
                ww = AtLeastOne(Scale(a.speed, 6));
                if (proto == PTZ_PROTOCOL_VISCA1 && d.pan != 0x03) d.pan ^= 0x03;  // 01 <-> 02
                break;
        }
        p->Put({head, 0x01, 0x06, 0x01, vv, ww, d.pan, d.tilt, 0xFF});
        return true;
    }
    if (Between(cmd, 201, 204) || Between(cmd, 212, 215) ||
        (proto == PTZ_PROTOCOL_PTC_150S && (Between(cmd, 209, 211)))) {
        switch (proto) {
            case PTZ_PROTOCOL_VISCA_PORT:
                p->Put({head, 0x01, 0x06, 0x01, 0x00, 0x00, 0x03, 0x03, 0xFF});
                break;
            case PTZ_PROTOCOL_PTC_150S: {
                const BYTE s = AtLeastOne(Scale(a.speed, 24));
                p->Put({head, 0x01, 0x06, 0x01, s, s, 0x03, 0x03, 0xFF});
                break;
            }
            default: p->Put({head, 0x01, 0x06, 0x01, 0x02, 0x02, 0x03, 0x03, 0xFF}); break;
        }
        return true;
    }
    // Zoom and focus.
    switch (cmd) {
        case PTZ_ZOOM_TELE:
        case PTZ_ZOOM_WIDE: {
            const bool tele = cmd == PTZ_ZOOM_TELE;
            // "VISCA1" zooms at the camera's standard speed.
            const BYTE z = proto == PTZ_PROTOCOL_VISCA1 ? BYTE(tele ? 0x02 : 0x03)
                                                        : BYTE((tele ? 0x20 : 0x30) | zoomSpeed);
            p->Put({head, 0x01, 0x04, 0x07, z, 0xFF});
            return true;
        }
        case 205:
        case 206: p->Put({head, 0x01, 0x04, 0x07, 0x00, 0xFF}); return true;
        case 207:
        case 208: p->Put({head, 0x01, 0x04, 0x08, 0x00, 0xFF}); return true;
        default: break;
    }
    // The rest only for the members that have them.
    if (proto == PTZ_PROTOCOL_VISCA_PORT) {
        if (cmd == PTZ_FOCUS_FAR || cmd == PTZ_FOCUS_NEAR) {
            p->Put({head, 0x01, 0x04, 0x08, BYTE(cmd == PTZ_FOCUS_FAR ? 0x02 : 0x03), 0xFF});
            return true;
        }
        return false;
    }
    if (proto == PTZ_PROTOCOL_PTC_150S) {
        switch (cmd) {
            case PTZ_FOCUS_FAR: p->Put({head, 0x01, 0x04, 0x08, 0x02, 0xFF}); return true;
            case PTZ_FOCUS_NEAR: p->Put({head, 0x01, 0x04, 0x08, 0x03, 0xFF}); return true;
            case PTZ_IRIS_OPEN: p->Put({head, 0x01, 0x04, 0x0B, 0x02, 0xFF}); return true;
            case PTZ_IRIS_CLOSE: p->Put({head, 0x01, 0x04, 0x0B, 0x03, 0xFF}); return true;
            case PTZ_AUX1_ON: p->Put({head, 0x01, 0x04, 0x27, 0x02, 0xFF}); return true;
            case PTZ_AUX1_OFF: p->Put({head, 0x01, 0x04, 0x27, 0x03, 0xFF}); return true;
            default: break;
        }
    }
    if (cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL) {
        p->Put({head, 0x01, 0x04, 0x3F, BYTE(cmd == PTZ_PRESET_SET ? 0x01 : 0x02), preset, 0xFF});
        return true;
    }
    return false;
}

}  // namespace

void EncodeVisca(const PTZArgs& a, PTZPlan& plan) {
    // VISCA addresses are one nibble; a higher bit would turn the head into a terminator.
    // "PTC_150S" always speaks to camera 1.
    const BYTE head = a.protocol == PTZ_PROTOCOL_PTC_150S
                          ? BYTE{0x81}
                          : static_cast<BYTE>(0x80 | (a.address & 0x0F));
    Packet p;
    if (!Build(a, head, &p)) return;
    // 3 writes every packet as 9 bytes, "PTC_150S" as 12; the rest of the frame is zeros.
    if (a.protocol == PTZ_PROTOCOL_VISCA_PORT) p.n = 9;
    if (a.protocol == PTZ_PROTOCOL_PTC_150S) p.n = 12;
    plan.Add(p.b, p.n);
}
