#include "errorreport/fault_target.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace lumivex {

namespace {

struct TPrepared {
    const char* Data = nullptr;
    std::size_t Size = 0;
};

std::mutex PublishLock;
std::atomic<const TPrepared*> LogFile{nullptr};
std::atomic<const TPrepared*> SidecarFile{nullptr};
std::atomic<const TPrepared*> Prelude{nullptr};
std::atomic<bool> Compressed{false};
std::atomic<bool> Enabled{false};

const TPrepared* Prepare(const QByteArray& bytes)
{
    char* data = new char[std::size_t(bytes.size()) + 1];
    std::memcpy(data, bytes.constData(), std::size_t(bytes.size()));
    data[bytes.size()] = 0;
    return new TPrepared{data, std::size_t(bytes.size())};
}

} // namespace

QString FaultSidecarName(const QString& logFileName) { return logFileName + QStringLiteral(".fault"); }

void SetFaultLogFile(const QString& fileName)
{
    std::lock_guard lock(PublishLock);
    LogFile.store(Prepare(fileName.toLocal8Bit()));
    SidecarFile.store(Prepare(FaultSidecarName(fileName).toLocal8Bit()));
}

void SetFaultLogCompressed(bool compressed) { Compressed.store(compressed); }
void SetFaultLogEnabled(bool enabled) { Enabled.store(enabled); }

void PublishFaultPrelude(const QByteArray& lines)
{
    std::lock_guard lock(PublishLock);
    Prelude.store(lines.isEmpty() ? nullptr : Prepare(lines));
}

TFaultTarget CurrentFaultTarget()
{
    const TPrepared* file = (Compressed.load() ? SidecarFile : LogFile).load();
    const TPrepared* prelude = Prelude.load();
    return {file ? file->Data : nullptr, prelude ? prelude->Data : nullptr, prelude ? prelude->Size : 0, Enabled.load()};
}

} // namespace lumivex
