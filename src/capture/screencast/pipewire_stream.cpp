/*
 * Runs a PipeWire consumer on a thread loop and keeps its newest frame at hand for copying. Open
 * starts the loop, connects and waits; from then on the callbacks in TImpl, run by the loop's
 * thread under its lock, negotiate the format, swap the newest buffer into Held and record
 * failures. The public methods take the same lock to read that state, so a frame cannot vanish
 * while TakeFrame copies it. Failure, SizeChanged and ConnectionLost stay set until Close or the
 * next Open puts a fresh TImpl in place, so recovery means opening again.
 */
#include "capture/screencast/pipewire_stream.h"

#include "capture/screencast/frame_copy.h"

#include <QFile>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <linux/dma-buf.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace lumivex {

namespace {

constexpr std::uint64_t LinearModifier = 0; // DRM_FORMAT_MOD_LINEAR

void InitPipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// What we ask for: 32-bit RGB in either order, any size, at most a frame a second; first as a
// linear DMA buffer (mapped directly), then in shared memory.
int BuildFormats(spa_pod_builder& b, const spa_pod** params)
{
    const spa_rectangle defaultSize{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
    const spa_fraction noRate{0, 1}, oneFps{1, 1};
    int count = 0;
    // Two offers in order of preference, so params needs room for two pods. The pods lie in the
    // builder's storage, which must live until pw_stream_connect has read them.
    for (const bool dmabuf : {true, false}) {
        spa_pod_frame object;
        spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
        // The first value of a choice is its default, which is why BGRx stands twice and the count
        // is 5 for four formats. A frame rate of 0/1 means a variable rate; maxFramerate carries
        // the limit.
        spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
                            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
                            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&noRate), SPA_FORMAT_VIDEO_maxFramerate,
                            SPA_POD_CHOICE_RANGE_Fraction(&oneFps, &noRate, &oneFps), 0);
        if (dmabuf) {
            // Mandatory, so a producer that knows no modifiers cannot match this offer and takes
            // the second. ParamChanged later tells the two apart by this property.
            spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY);
            spa_pod_builder_long(&b, std::int64_t(LinearModifier));
        }
        params[count++] = static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
    }
    return count;
}

TFrameByteOrder ByteOrder(spa_video_format format)
{
    return format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA ? TFrameByteOrder::Rgbx
                                                                                : TFrameByteOrder::Bgrx;
}

bool Supported(spa_video_format format)
{
    return format == SPA_VIDEO_FORMAT_BGRx || format == SPA_VIDEO_FORMAT_BGRA || format == SPA_VIDEO_FORMAT_RGBx ||
           format == SPA_VIDEO_FORMAT_RGBA;
}

} // namespace

// Its address is given to PipeWire as listener data, so it must stay in place until the stream and
// the core are gone; Close keeps that order.
struct TPipeWireStream::TImpl {
    pw_thread_loop* Loop = nullptr;
    pw_context* Context = nullptr;
    pw_core* Core = nullptr;
    pw_stream* Stream = nullptr;
    spa_hook CoreListener{};
    spa_hook StreamListener{};

    // Guarded by the loop's lock.
    spa_video_info_raw Format{};
    bool HaveFormat = false;
    bool DmaBuf = false;
    bool Streaming = false;
    bool SizeChanged = false;
    QString Failure;
    bool ConnectionLost = false;
    pw_buffer* Held = nullptr; // the newest frame, kept from the compositor until a newer one comes
    // Counts usable frames from 1 and starts over with each Open, so a caller must then set its
    // own count back to 0.
    std::uint64_t Sequence = 0;

    void Fail(const QString& reason)
    {
        // The first reason is kept, since one loss can raise several callbacks. An empty Failure
        // means no failure, so a reason must have text.
        if (Failure.isEmpty())
            Failure = reason;
        pw_thread_loop_signal(Loop, false);
    }

    static void StateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
    {
        auto* d = static_cast<TImpl*>(data);
        // Once streaming, a change to another state counts as a failure, even a pause; the states
        // passed through before that do not. The signal at the end wakes Open to look again.
        if (state == PW_STREAM_STATE_ERROR)
            d->Fail(QStringLiteral("the screen stream failed (%1)").arg(QString::fromUtf8(error ? error : "")));
        else if (state == PW_STREAM_STATE_STREAMING)
            d->Streaming = true;
        else if (d->Streaming)
            d->Fail(QStringLiteral("the screen stream stopped"));
        pw_thread_loop_signal(d->Loop, false);
    }

    static void ParamChanged(void* data, std::uint32_t id, const spa_pod* param)
    {
        auto* d = static_cast<TImpl*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        spa_video_info_raw format{};
        if (spa_format_video_raw_parse(param, &format) < 0 || !Supported(format.format)) {
            d->Fail(QStringLiteral("the screen stream offers no format we read"));
            return;
        }
        // The size is compared with the one before, and the mark stays even if the old size
        // returns: 1920x1080, 2560x1440, 1920x1080 leaves SizeChanged true.
        if (d->HaveFormat && (format.size.width != d->Format.size.width || format.size.height != d->Format.size.height))
            d->SizeChanged = true;
        d->Format = format;
        d->HaveFormat = true;
        d->DmaBuf = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_modifier) != nullptr;

        std::uint8_t storage[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        // A set of bits, one for each memory kind accepted: DMA buffers alone when the format
        // carries a modifier, else file-backed or plain memory. CopyHeld has a path for all three.
        const int types = d->DmaBuf ? 1 << SPA_DATA_DmaBuf : (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
        const spa_pod* params[2];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(types)));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        pw_stream_update_params(d->Stream, params, 2);
    }

    static bool Usable(const pw_buffer* buffer)
    {
        const spa_buffer* b = buffer->buffer;
        if (b->n_datas < 1 || !b->datas[0].chunk || b->datas[0].chunk->size == 0 ||
            (b->datas[0].chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return false;
        // The header is optional metadata, asked for in ParamChanged; a buffer without one is
        // judged by its chunk alone.
        const auto* header =
            static_cast<const spa_meta_header*>(spa_buffer_find_meta_data(b, SPA_META_Header, sizeof(spa_meta_header)));
        return !header || !(header->flags & SPA_META_HEADER_FLAG_CORRUPTED);
    }

    // Empties the queue and keeps the last buffer: of A, B and C, A and B go back at once and C
    // replaces Held. If C is unusable it goes back too, and Held and Sequence stay as they were. A
    // buffer that is not queued again is lost to the producer.
    static void Process(void* data)
    {
        auto* d = static_cast<TImpl*>(data);
        pw_buffer* newest = nullptr;
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(d->Stream)) {
            if (newest)
                pw_stream_queue_buffer(d->Stream, newest);
            newest = buffer;
        }
        if (!newest)
            return;
        if (!Usable(newest)) {
            pw_stream_queue_buffer(d->Stream, newest);
            return;
        }
        if (d->Held)
            pw_stream_queue_buffer(d->Stream, d->Held);
        d->Held = newest;
        ++d->Sequence;
        pw_thread_loop_signal(d->Loop, false);
    }

    // The stream takes its buffers back (renegotiation, a lost node): a held one goes with them.
    static void RemoveBuffer(void* data, pw_buffer* buffer)
    {
        auto* d = static_cast<TImpl*>(data);
        // Otherwise CopyHeld would read, and Close would queue, a buffer that no longer exists.
        if (d->Held == buffer)
            d->Held = nullptr;
    }

    static void CoreError(void* data, std::uint32_t id, int, int, const char* message)
    {
        // An error on another object does not mean that PipeWire is gone; the stream's own failure
        // comes through StateChanged.
        if (id != PW_ID_CORE)
            return;
        static_cast<TImpl*>(data)->ConnectionLost = true;
        static_cast<TImpl*>(data)->Fail(
                QStringLiteral("PipeWire closed the connection (%1)").arg(QString::fromUtf8(message ? message : "")));
    }

    // Copies the held frame; false when its data cannot be read.
    bool CopyHeld(TPixelBuffer32& target) const
    {
        // The caller holds the lock and has checked that Held is set.
        const spa_data& plane = Held->buffer->datas[0];
        const std::uint32_t width = Format.size.width, height = Format.size.height;
        const std::size_t stride = EffectiveStride(std::size_t(std::max(plane.chunk->stride, 0)), width);
        // The offset counts modulo maxsize, so the subtraction below cannot wrap: with maxsize 100
        // and offset 130, reading starts at 30. A maxsize of 0 gives offset 0, and FrameFits then
        // refuses the frame.
        const std::size_t offset = plane.chunk->offset % std::max<std::uint32_t>(plane.maxsize, 1);
        if (!FrameFits(plane.maxsize - offset, stride, width, height))
            return false;
        if (plane.data) {
            CopyVideoFrame(static_cast<const std::uint8_t*>(plane.data) + offset, stride, width, height,
                           ByteOrder(Format.format), target);
            return true;
        }
        const bool dmaBuf = plane.type == SPA_DATA_DmaBuf;
        if ((!dmaBuf && plane.type != SPA_DATA_MemFd) || plane.fd < 0)
            return false;
        // Mapped for this read only: the compositor hands out many buffers (16 with Mutter, 8 MB
        // each at 1920x1080), and kept mapped they would all become resident here in turn. A
        // linear DMA buffer is read between the kernel's begin and end marks.
        const std::size_t length = plane.mapoffset + plane.maxsize;
        // mmap wants a page-aligned offset, which mapoffset need not be, so the mapping starts at
        // 0 and mapoffset is added to the pointer.
        void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, int(plane.fd), 0);
        if (map == MAP_FAILED)
            return false;
        dma_buf_sync sync{DMA_BUF_SYNC_START | DMA_BUF_SYNC_READ};
        if (dmaBuf)
            ioctl(int(plane.fd), DMA_BUF_IOCTL_SYNC, &sync);
        CopyVideoFrame(static_cast<const std::uint8_t*>(map) + plane.mapoffset + offset, stride, width, height,
                       ByteOrder(Format.format), target);
        if (dmaBuf) {
            sync.flags = DMA_BUF_SYNC_END | DMA_BUF_SYNC_READ;
            ioctl(int(plane.fd), DMA_BUF_IOCTL_SYNC, &sync);
        }
        munmap(map, length);
        return true;
    }
};

TPipeWireStream::TPipeWireStream() : D(std::make_unique<TImpl>()) {}

TPipeWireStream::~TPipeWireStream() { Close(); }

bool TPipeWireStream::Open(int fd, std::uint32_t node, int milliseconds, QString& reason)
{
    Close();
    InitPipeWire();
    D = std::make_unique<TImpl>();
    D->Loop = pw_thread_loop_new("lumivex-capture", nullptr);
    if (!D->Loop) {
        // fd is ours to close up to pw_context_connect_fd, which takes it over even when it fails.
        close(fd);
        reason = QStringLiteral("PipeWire could not be started");
        return false;
    }
    D->Context = pw_context_new(pw_thread_loop_get_loop(D->Loop), nullptr, 0);
    if (!D->Context || pw_thread_loop_start(D->Loop) < 0) {
        close(fd);
        Close();
        reason = QStringLiteral("PipeWire could not be started");
        return false;
    }
    pw_thread_loop_lock(D->Loop);
    D->Core = pw_context_connect_fd(D->Context, fd, nullptr, 0);
    if (!D->Core) {
        // Unlocked before Close, because stopping the loop joins a thread that may need this lock
        // to finish.
        pw_thread_loop_unlock(D->Loop);
        Close();
        reason = QStringLiteral("the PipeWire connection failed");
        return false;
    }
    // Static because PipeWire keeps a pointer to the table, not a copy.
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = TImpl::CoreError;
        return e;
    }();
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = TImpl::StateChanged;
        e.param_changed = TImpl::ParamChanged;
        e.process = TImpl::Process;
        e.remove_buffer = TImpl::RemoveBuffer;
        return e;
    }();
    pw_core_add_listener(D->Core, &D->CoreListener, &coreEvents, D.get());
    D->Stream = pw_stream_new(D->Core, "Lumivex",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!D->Stream) {
        pw_thread_loop_unlock(D->Loop);
        Close();
        reason = QStringLiteral("the screen stream could not be made");
        return false;
    }
    // Added before the connect, so that no event of the negotiation is missed.
    pw_stream_add_listener(D->Stream, &D->StreamListener, &streamEvents, D.get());
    std::uint8_t storage[2048];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[2];
    const int count = BuildFormats(b, params);
    // Without PW_STREAM_FLAG_MAP_BUFFERS, CopyHeld has to map file-backed planes itself. Without
    // PW_STREAM_FLAG_RT_PROCESS, Process runs on the loop's thread, where the lock guards Held.
    if (pw_stream_connect(D->Stream, PW_DIRECTION_INPUT, node,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT), params,
                          std::uint32_t(count)) < 0) {
        pw_thread_loop_unlock(D->Loop);
        Close();
        reason = QStringLiteral("the screen stream could not be connected");
        return false;
    }
    timespec deadline{};
    // One absolute deadline for all waits: state changes signal too, and a timeout begun anew
    // after each could add up to more than milliseconds. Waiting releases the lock, which lets the
    // callbacks run.
    pw_thread_loop_get_time(D->Loop, &deadline, std::int64_t(milliseconds) * SPA_NSEC_PER_MSEC);
    while (!D->Held && D->Failure.isEmpty())
        if (pw_thread_loop_timed_wait_full(D->Loop, &deadline) != 0)
            break;
    const bool ok = D->Held && D->Failure.isEmpty();
    reason = !D->Failure.isEmpty() ? D->Failure : QStringLiteral("the screen stream sent no picture");
    pw_thread_loop_unlock(D->Loop);
    if (!ok)
        Close();
    return ok;
}

void TPipeWireStream::Close()
{
    // Works from whatever stage Open reached and does nothing on a closed stream.
    if (!D || !D->Loop)
        return;
    pw_thread_loop_lock(D->Loop);
    if (D->Stream) {
        // The held buffer can go back only while the stream exists. The teardown then runs from
        // stream to core to context to loop, each before what it is built on.
        if (D->Held)
            pw_stream_queue_buffer(D->Stream, D->Held);
        D->Held = nullptr;
        pw_stream_disconnect(D->Stream);
        pw_stream_destroy(D->Stream);
        D->Stream = nullptr;
    }
    if (D->Core) {
        pw_core_disconnect(D->Core);
        D->Core = nullptr;
    }
    pw_thread_loop_unlock(D->Loop);
    pw_thread_loop_stop(D->Loop);
    if (D->Context)
        pw_context_destroy(D->Context);
    pw_thread_loop_destroy(D->Loop);
    // A fresh TImpl keeps D from being null, so the other methods need only test Loop.
    D = std::make_unique<TImpl>();
}

QSize TPipeWireStream::Size() const
{
    if (!D->Loop)
        return {};
    pw_thread_loop_lock(D->Loop);
    const QSize size = D->HaveFormat ? QSize(int(D->Format.size.width), int(D->Format.size.height)) : QSize();
    pw_thread_loop_unlock(D->Loop);
    return size;
}

bool TPipeWireStream::Failed(QString* reason) const
{
    // A closed stream counts as failed, while SizeChanged and ConnectionLost answer false for it.
    if (!D->Loop) {
        if (reason)
            *reason = QStringLiteral("the screen stream is closed");
        return true;
    }
    pw_thread_loop_lock(D->Loop);
    const QString failure = D->Failure;
    pw_thread_loop_unlock(D->Loop);
    if (reason)
        *reason = failure;
    return !failure.isEmpty();
}

bool TPipeWireStream::SizeChanged() const
{
    if (!D->Loop)
        return false;
    pw_thread_loop_lock(D->Loop);
    const bool changed = D->SizeChanged;
    pw_thread_loop_unlock(D->Loop);
    return changed;
}

// Answers false only when connecting to the socket fails; where there is no path to try or no
// socket to try it with, it answers true. With only XDG_RUNTIME_DIR set, to /run/user/1000, the
// path is /run/user/1000/pipewire-0.
bool TPipeWireStream::ServerListening()
{
    QString name = qEnvironmentVariable("PIPEWIRE_REMOTE", QStringLiteral("pipewire-0"));
    if (!name.startsWith(QLatin1Char('/'))) {
        QString folder = qEnvironmentVariable("PIPEWIRE_RUNTIME_DIR");
        if (folder.isEmpty())
            folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (folder.isEmpty())
            return true; // nothing to look at: the portal is asked as before
        name = folder + QLatin1Char('/') + name;
    }
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    // The path must leave room for its closing zero, which the zeroed address supplies.
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return true;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    const bool listening = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return listening;
}

bool TPipeWireStream::ConnectionLost() const
{
    if (!D->Loop)
        return false;
    pw_thread_loop_lock(D->Loop);
    const bool lost = D->ConnectionLost;
    pw_thread_loop_unlock(D->Loop);
    return lost;
}

bool TPipeWireStream::TakeFrame(TPixelBuffer32& target, std::uint64_t& sequence, bool* unreadable)
{
    if (unreadable)
        *unreadable = false;
    if (!D->Loop)
        return false;
    pw_thread_loop_lock(D->Loop);
    bool taken = false;
    // Frames in between are skipped: a caller at 4 with Sequence at 7 gets frame 7. After a size
    // change nothing is handed out until the stream is opened again.
    if (D->Held && D->Sequence != sequence && D->Failure.isEmpty() && !D->SizeChanged) {
        taken = D->CopyHeld(target);
        if (unreadable)
            *unreadable = !taken;
        // Advanced after a failed copy too, so an unreadable frame is reported once and not at
        // every call.
        sequence = D->Sequence;
    }
    pw_thread_loop_unlock(D->Loop);
    return taken;
}

} // namespace lumivex
