/*
 * Keeps the log file names and the unsaved entries in finished buffers that a fault handler can
 * read without a lock. Publishing copies the bytes into a new buffer under PublishLock and then
 * swaps one atomic pointer, while CurrentFaultTarget does nothing but atomic loads. Until a file
 * name is set that name is null, and reporting starts out disabled.
 */
#include "errorreport/fault_target.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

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

// Every buffer ever handed over, kept for the process's life (called under PublishLock).
std::vector<std::unique_ptr<char[]>>& Kept()
{
    // Never destroyed, so a fault late in process exit can still read the buffers.
    static auto* kept = new std::vector<std::unique_ptr<char[]>>;
    return *kept;
}

const TPrepared* Prepare(const QByteArray& bytes)
{
    // One block holds the TPrepared, the bytes and a final zero, so a single pointer publishes
    // data and size together. The caller must hold PublishLock, because Kept() is changed.
    auto data = std::make_unique<char[]>(std::size_t(bytes.size()) + 1 + sizeof(TPrepared));
    auto* prepared = new (data.get()) TPrepared{data.get() + sizeof(TPrepared), std::size_t(bytes.size())};
    std::memcpy(data.get() + sizeof(TPrepared), bytes.constData(), std::size_t(bytes.size()));
    data[sizeof(TPrepared) + std::size_t(bytes.size())] = 0;
    Kept().push_back(std::move(data));
    return prepared;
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
