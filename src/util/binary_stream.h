#pragma once
// Little-endian binary streams over memory, as the settings file and the catalogue's
// stream form use them. A read past the end raises EReadError and never over-allocates.
#include "util/errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace lumivex {

class EReadError : public EError {
public:
    EReadError() : EError("Stream read error") {}
};

class TBinaryWriter {
public:
    template <typename T>
    void Write(T value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T)); // the program runs on little-endian machines only
        FData.append(reinterpret_cast<const char*>(bytes), qsizetype(sizeof(T)));
    }
    void WriteBool(bool value) { Write<std::uint8_t>(value ? 1 : 0); }
    void WriteBytes(const QByteArray& bytes) { FData.append(bytes); }
    // Int32 count of UTF-16 code units, then the UTF-16LE text.
    void WriteString(const QString& text);

    const QByteArray& Data() const { return FData; }

private:
    QByteArray FData;
};

class TBinaryReader {
public:
    explicit TBinaryReader(const QByteArray& data, qsizetype position = 0) : FData(data), FPos(position) {}

    template <typename T>
    T Read()
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        Need(qsizetype(sizeof(T)));
        T value;
        std::memcpy(&value, FData.constData() + FPos, sizeof(T));
        FPos += qsizetype(sizeof(T));
        return value;
    }
    // Any non-zero byte reads as true.
    bool ReadBool() { return Read<std::uint8_t>() != 0; }
    QByteArray ReadBytes(qsizetype count);
    QString ReadString();

    qsizetype Position() const { return FPos; }
    qsizetype Remaining() const { return FData.size() - FPos; }

private:
    void Need(qsizetype count) const
    {
        if (count < 0 || count > Remaining())
            throw EReadError();
    }

    QByteArray FData; // a shared copy: the reader may outlive the bytes it was given
    qsizetype FPos;
};

} // namespace lumivex
