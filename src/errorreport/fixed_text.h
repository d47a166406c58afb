#pragma once
// A text in a fixed buffer, built without allocating: the fault handler formats with it.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumivex {

template <std::size_t Capacity>
class TFixedText {
public:
    TFixedText() { FData[0] = 0; }
    const char* c_str() const { return FData; }
    std::size_t size() const { return FSize; }
    void clear() { FSize = 0; FData[0] = 0; }

    TFixedText& Add(const char* text)
    {
        while (text && *text)
            Put(*text++);
        return *this;
    }
    TFixedText& Add(char c) { Put(c); return *this; }
    // Upper-case hexadecimal, at least digits long.
    TFixedText& AddHexDigits(std::uint64_t value, int digits)
    {
        char reversed[16];
        int count = 0;
        do {
            reversed[count++] = "0123456789ABCDEF"[value & 15];
            value >>= 4;
        } while (value != 0 && count < 16);
        for (int i = count; i < digits; ++i)
            Put('0');
        while (count > 0)
            Put(reversed[--count]);
        return *this;
    }
    // "0x" and 16 digits for an address or a register, 8 for a 32-bit value.
    TFixedText& AddAddress(std::uint64_t value) { return Add("0x").AddHexDigits(value, 16); }
    TFixedText& AddHex32(std::uint32_t value) { return Add("0x").AddHexDigits(value, 8); }
    TFixedText& AddDecimal(std::uint64_t value)
    {
        char reversed[20];
        int count = 0;
        do {
            reversed[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            Put(reversed[--count]);
        return *this;
    }
    // Each byte as two hexadecimal digits and a blank.
    TFixedText& AddBytes(const unsigned char* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            AddHexDigits(bytes[i], 2).Put(' ');
        return *this;
    }

private:
    void Put(char c)
    {
        if (FSize + 1 < Capacity) {
            FData[FSize++] = c;
            FData[FSize] = 0;
        }
    }
    char FData[Capacity];
    std::size_t FSize = 0;
};

using TLine = TFixedText<512>;

} // namespace lumivex
