#pragma once
// Text helpers the channel kinds share. Any thread; every function takes its destination's
// capacity and always terminates within it (nothing for a null or empty destination).

#include <cstddef>

#include "platform/Win32Types.h"

// "a.b.c.d" of a host-order IPv4 number (a x 2^24 + b x 2^16 + c x 2^8 + d).
void FormatDottedIPv4(DWORD ip, char* out, size_t capacity);
// One 30-byte address slot of a relay record, which need not be terminated.
void CopyAddressSlot(const char (&slot)[30], char* out, size_t capacity);
// The status text of a relay link event (publishing 1..8, receiving 11..17) with the relay's
// address and port (and the value of a packet-loss event), in the ANSI code page; "" for
// any other event.
void FormatLinkEventText(DWORD event, DWORD ip, DWORD port, DWORD value, char* out,
                         size_t capacity);
