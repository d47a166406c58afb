/*
 * Decodes the 128-byte block a monitor reports and derives the names the program uses for it.
 * ParseEdid rejects a block with a bad length, header or checksum before it reads any field.
 * MonitorDisplayName and MonitorDeviceKey each parse the raw bytes afresh and fall back to the
 * output's name when that fails. Nothing is kept between calls.
 */
#include "catalogue/edid.h"

#include <array>
#include <utility>

namespace lumivex {

namespace {

constexpr int BlockSize = 128;
constexpr int FirstDescriptor = 54;
constexpr int DescriptorSize = 18;
constexpr unsigned char NameTag = 0xFC;
constexpr unsigned char SerialTag = 0xFF;

// A display descriptor's text: up to 13 characters, ended by a line feed, padded with spaces.
QString DescriptorText(const unsigned char* descriptor)
{
    // Five bytes of tag and padding precede the text, and 5 + 13 is the whole 18-byte descriptor,
    // so the read never leaves it.
    QByteArray text(reinterpret_cast<const char*>(descriptor + 5), 13);
    const qsizetype end = text.indexOf('\n');
    if (end >= 0)
        text.truncate(end);
    QString printable;
    for (const char c : text)
        if (c >= 0x20 && c < 0x7f)
            printable += QLatin1Char(c);
    return printable.trimmed();
}

} // namespace

std::optional<TEdidInfo> ParseEdid(const QByteArray& edid)
{
    static const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid.size() < BlockSize)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(edid.constData());
    if (!std::equal(std::begin(header), std::end(header), bytes))
        return std::nullopt;
    // The last byte of the block is chosen so that all 128 sum to a multiple of 256; extension
    // blocks after it are not looked at.
    unsigned sum = 0;
    for (int i = 0; i < BlockSize; ++i)
        sum += bytes[i];
    if (sum % 256 != 0)
        return std::nullopt;
    TEdidInfo info;
    // The manufacturer id is big-endian, unlike the fields after it: three five-bit letters with A
    // as 1. Bytes 0x10 0xAC give 4, 5 and 12, which is "DEL". A value outside 1 to 26 becomes '?'.
    const unsigned id = unsigned(bytes[8]) << 8 | bytes[9];
    for (const int shift : {10, 5, 0}) {
        const unsigned letter = id >> shift & 0x1F;
        info.Manufacturer += letter >= 1 && letter <= 26 ? QChar(u'A' + letter - 1) : QChar(u'?');
    }
    // Little-endian: bytes C4 A0 give 0xA0C4.
    info.ProductCode = std::uint16_t(bytes[10] | bytes[11] << 8);
    info.Serial = std::uint32_t(bytes[12]) | std::uint32_t(bytes[13]) << 8 | std::uint32_t(bytes[14]) << 16 |
                  std::uint32_t(bytes[15]) << 24;
    // Visits offsets 54, 72, 90 and 108; the last ends before byte 127, the checksum. If a tag
    // occurs twice, the later descriptor wins.
    for (int at = FirstDescriptor; at + DescriptorSize <= BlockSize - 1; at += DescriptorSize) {
        const unsigned char* d = bytes + at;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0) // a detailed timing, not a display descriptor
            continue;
        if (d[3] == NameTag)
            info.MonitorName = DescriptorText(d);
        else if (d[3] == SerialTag)
            info.SerialText = DescriptorText(d);
    }
    return info;
}

QString TEdidInfo::Identity() const
{
    // With neither number nor text the identity ends in a bare hyphen, "DEL-A0C4-".
    const QString serial = Serial != 0 ? QString::number(Serial) : SerialText;
    return QStringLiteral("%1-%2-%3").arg(Manufacturer, QString::number(ProductCode, 16).rightJustified(4, u'0').toUpper(),
                                          serial);
}

QString MonitorDisplayName(const QByteArray& edid, const QString& output)
{
    const auto info = ParseEdid(edid);
    const QString name = info ? info->MonitorName.trimmed() : QString();
    if (name.isEmpty())
        return output;
    return output.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, output);
}

QString MonitorDeviceKey(const QByteArray& edid, const QString& output)
{
    const auto info = ParseEdid(edid);
    QString key = info ? info->Identity() : output;
    // Serial text may hold spaces and an undecodable manufacturer letter is '?'; both become '_'.
    // The test against 128 is needed because isLetterOrNumber also accepts letters such as 'é'.
    for (QChar& c : key)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'_' && c != u'-')
            c = u'_';
    return key;
}

QString BrandOfManufacturer(const QString& pnpId)
{
    // The catalogue's brands by the ids their monitors carry.
    static const std::array<std::pair<const char*, const char*>, 20> brands = {{
        {"ACR", "Acer"},     {"GSM", "LG"},          {"LGD", "LG"},      {"SAM", "Samsung"}, {"SEC", "Samsung"},
        {"AOC", "AOC"},      {"VSC", "ViewSonic"},   {"HWP", "HP"},      {"HPN", "HP"},      {"PHL", "Philips"},
        {"DEL", "Dell"},     {"AUS", "Asus"},        {"LEN", "Lenovo"},  {"BNQ", "BenQ"},    {"IVM", "Iiyama"},
        {"NEC", "NEC"},      {"ENC", "Eizo"},        {"FUS", "Fujitsu-Siemens"}, {"SNY", "Sony"}, {"HSD", "Hyundai"},
    }};
    for (const auto& [id, brand] : brands)
        if (pnpId.compare(QLatin1String(id), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(brand);
    return {};
}

} // namespace lumivex
