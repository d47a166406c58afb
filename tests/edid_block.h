#pragma once
// EDID base blocks for tests.
#include <QByteArray>

#include <cstdint>

namespace lumivex::testing {

// A base block shaped like a real monitor's: header, manufacturer id, product code and serial,
// a detailed timing first, then the name, serial and range-limit descriptors, and the checksum.
inline QByteArray EdidBlock(const char* pnp, std::uint16_t product, std::uint32_t serial, const QByteArray& name,
                     const QByteArray& serialText = "ABC123")
{
    QByteArray b(128, '\0');
    const char header[8] = {0, char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0};
    b.replace(0, 8, QByteArray(header, 8));
    const unsigned id = unsigned(pnp[0] - 'A' + 1) << 10 | unsigned(pnp[1] - 'A' + 1) << 5 | unsigned(pnp[2] - 'A' + 1);
    b[8] = char(id >> 8);
    b[9] = char(id & 0xFF);
    b[10] = char(product & 0xFF);
    b[11] = char(product >> 8);
    for (int i = 0; i < 4; ++i)
        b[12 + i] = char(serial >> (8 * i) & 0xFF);
    b[18] = 1;
    b[19] = 4; // EDID 1.4
    b[54] = char(0x4D); // a detailed timing: pixel clock not zero
    b[55] = char(0xD0);
    auto descriptor = [&](int at, unsigned char tag, QByteArray text) {
        b[at + 3] = char(tag);
        if (text.size() < 13)
            text += '\n';
        text = text.leftJustified(13, ' ', true);
        b.replace(at + 5, 13, text);
    };
    if (!name.isNull())
        descriptor(72, 0xFC, name);
    descriptor(90, 0xFF, serialText);
    b[108 + 3] = char(0xFD);
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += quint8(b[i]);
    b[127] = char((256 - sum % 256) % 256);
    return b;
}

} // namespace lumivex::testing
