#pragma once
// MD5 message digest (RFC 1321) and the short MD5 string in which login passwords are
// stored and sent: characters 8 to 23 of the lowercase hexadecimal digest.

#include <cstddef>
#include <cstdint>

struct MD5_CTX {
    uint32_t state[4];   // A, B, C, D
    uint32_t count[2];   // message length in bits, low word first
    uint8_t buffer[64];  // bytes of the block not yet transformed
};

// Starts a digest. Any thread, one context per caller.
void MD5Init(MD5_CTX* ctx);
// Adds len bytes (may be split across calls at any point).
void MD5Update(MD5_CTX* ctx, const void* data, size_t len);
// Transforms one 64-byte block into the state.
void MD5Transform(uint32_t state[4], const uint8_t block[64]);
// Writes the 16-byte digest and clears the context.
void MD5Final(uint8_t digest[16], MD5_CTX* ctx);

// The two string functions return the same per-thread 256-byte buffer: each call replaces
// what the previous call on that thread returned, so copy the result before the next call.
// Any thread.

// The 32 lowercase hexadecimal characters of a digest, terminated.
const char* MD5DigestToHex(const uint8_t digest[16]);
// The short MD5 string of a text (its bytes without the terminator): 16 lowercase hexadecimal
// characters, terminated. A null text is digested as "".
const char* MD5ShortHex(const char* text);
