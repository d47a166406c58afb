/*
 * Enciphers and deciphers single 8-byte blocks in place. The constructor splits the 32-byte key
 * into eight words in FKey, which no method changes afterwards. EncryptBlock and DecryptBlock run
 * the same 32 rounds over two halves and differ only in the order of the key words.
 */
#include "settings/gost28147.h"

#include <cstring>

namespace lumivex {

namespace {

// id-GostR3411-94-TestParamSet; row i substitutes the i-th four bits, from the lowest.
constexpr std::uint8_t SBox[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

// Built from single bytes, so the result depends on neither the host's byte order nor alignment:
// {1, 0, 0, 0} gives 1.
std::uint32_t LoadWord(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void StoreWord(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// Key word used in round r (0..31) of encryption: K0..K7 three times, then K7..K0.
constexpr int EncryptKeyIndex(int r) { return r < 24 ? r % 8 : 7 - r % 8; }

} // namespace

TGost28147::TGost28147(const TKey& key)
{
    for (int i = 0; i < 8; ++i)
        FKey[i] = LoadWord(key.data() + 4 * i);
}

std::uint32_t TGost28147::Round(std::uint32_t half, std::uint32_t key) const
{
    // Relies on unsigned wraparound: the sum is taken modulo 2^32.
    const std::uint32_t sum = half + key;
    std::uint32_t out = 0;
    for (int i = 0; i < 8; ++i)
        out |= std::uint32_t(SBox[i][(sum >> (4 * i)) & 0xF]) << (4 * i);
    // Rotates left by 11 bits, spreading each substituted group into its neighbours for the next
    // round.
    return out << 11 | out >> 21;
}

void TGost28147::EncryptBlock(std::uint8_t* block) const
{
    std::uint32_t n1 = LoadWord(block), n2 = LoadWord(block + 4);
    for (int r = 0; r < 32; ++r) {
        const std::uint32_t t = n2 ^ Round(n1, FKey[EncryptKeyIndex(r)]);
        n2 = n1;
        n1 = t;
    }
    // The last round does not swap the halves.
    StoreWord(block, n2);
    StoreWord(block + 4, n1);
}

void TGost28147::DecryptBlock(std::uint8_t* block) const
{
    std::uint32_t n1 = LoadWord(block), n2 = LoadWord(block + 4);
    for (int r = 0; r < 32; ++r) {
        // Walks the key order backwards: r = 0 takes the word of round 31, K0, and r = 8 that of
        // round 23, K7.
        const std::uint32_t t = n2 ^ Round(n1, FKey[EncryptKeyIndex(31 - r)]);
        n2 = n1;
        n1 = t;
    }
    // Stored crosswise as in EncryptBlock, which puts the halves back in their original places.
    StoreWord(block, n2);
    StoreWord(block + 4, n1);
}

} // namespace lumivex
