/*
 * Checks the block cipher and the checksum that the settings file is built on against known
 * results. The cipher is run over a table of vectors read from a file, in both directions, and the
 * CRC is compared with its standard check value and with a slow bit-by-bit calculation.
 */
#include "settings/crc32.h"
#include "settings/gost28147.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace lumivex;

TEST(Gost28147, MatchesThePublishedVectors)
{
    // GOST_VECTORS is a path that the build must define.
    QFile file(GOST_VECTORS);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    int vectors = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.startsWith("key") || line.isEmpty())
            continue;
        const QStringList f = line.split('\t');
        ASSERT_EQ(f.size(), 3);
        const QByteArray keyBytes = QByteArray::fromHex(f[0].toLatin1());
        ASSERT_EQ(keyBytes.size(), 32);
        TGost28147::TKey key{};
        std::memcpy(key.data(), keyBytes.constData(), 32);
        const TGost28147 cipher(key);
        QByteArray block = QByteArray::fromHex(f[1].toLatin1());
        cipher.EncryptBlock(reinterpret_cast<std::uint8_t*>(block.data()));
        // The comparison is on upper-case hex, so the table has to be in upper case.
        EXPECT_EQ(block.toHex().toUpper(), f[2].toLatin1()) << "vector " << vectors;
        cipher.DecryptBlock(reinterpret_cast<std::uint8_t*>(block.data()));
        EXPECT_EQ(block.toHex().toUpper(), f[1].toLatin1());
        ++vectors;
    }
    // Without the count a table cut short would pass unnoticed.
    EXPECT_EQ(vectors, 18);
}

TEST(Crc32, IsTheIsoHdlcCrc)
{
    EXPECT_EQ(Crc32(QByteArray("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32(QByteArray()), 0u);
    // Across the 64 KiB chunk boundary the result is that of one pass.
    const QByteArray big(200000, 'x');
    // 200000 bytes cross the 65536-byte boundary three times.
    std::uint32_t expected = 0xFFFFFFFFu;
    for (char c : big) {
        expected ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            expected = (expected >> 1) ^ (0xEDB88320u & (0u - (expected & 1u)));
    }
    EXPECT_EQ(Crc32(big), ~expected);
}
