#pragma once
// GOST 28147-89 block cipher in simple substitution (ECB) mode, with the S-boxes of
// the parameter set id-GostR3411-94-TestParamSet. Blocks and key are little-endian words.
#include <array>
#include <cstdint>

namespace lumivex {

class TGost28147 {
public:
    using TKey = std::array<std::uint8_t, 32>;
    explicit TGost28147(const TKey& key);

    void EncryptBlock(std::uint8_t* block) const; // 8 bytes in place
    void DecryptBlock(std::uint8_t* block) const;

private:
    std::uint32_t Round(std::uint32_t half, std::uint32_t key) const;

    std::array<std::uint32_t, 8> FKey{};
};

} // namespace lumivex
