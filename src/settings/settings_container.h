#pragma once
// The settings file's container: a signed, checksummed header and an enciphered payload.
//
//   0  5  "iprt" 0x1A
//   5  4  CRC-32 of the version bytes
//   9  4  format version
//  13  4  CRC-32 of everything from offset 17 on
//  17     CRC-32 of the plain payload (4), pad count (1), enciphered padded payload
#include "util/errors.h"

#include <QByteArray>
#include <cstdint>

namespace lumivex {

// A container that is not what it claims to be: "Invalid header signature", "CRC error".
class ESettingsError : public EError {
public:
    using EError::EError;
};

QByteArray EncodeSettingsContainer(std::uint32_t version, const QByteArray& payload);
// The plain payload; raises ESettingsError, or EReadError for a file that ends early or lies.
QByteArray DecodeSettingsContainer(const QByteArray& file, std::uint32_t& version);

} // namespace lumivex
