#pragma once
// A PipeWire video stream consumer for the screen cast: asks for at most one frame a second in a
// 32-bit RGB order, in shared memory (or a linear DMA buffer), and keeps the newest frame until
// it is taken. PipeWire calls back on its own thread; everything here is safe from any thread.
#include "util/pixel_buffer.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace lumivex {

class TPipeWireStream {
public:
    TPipeWireStream();
    ~TPipeWireStream();
    TPipeWireStream(const TPipeWireStream&) = delete;
    TPipeWireStream& operator=(const TPipeWireStream&) = delete;

    // Connects through fd (taken over, closed in every case) to the node and waits up to
    // milliseconds for the first frame. False with a reason in a few words.
    bool Open(int fd, std::uint32_t node, int milliseconds, QString& reason);
    void Close();

    // The negotiated size of the frames.
    QSize Size() const;
    // The stream stopped, failed or PipeWire went away since Open; the reason says which.
    bool Failed(QString* reason = nullptr) const;
    // Whether a PipeWire server listens on the session's socket ($PIPEWIRE_REMOTE, else
    // pipewire-0 in $PIPEWIRE_RUNTIME_DIR or $XDG_RUNTIME_DIR): cheap, asks nothing.
    static bool ServerListening();
    // PipeWire itself went away (its connection closed), not only this stream.
    bool ConnectionLost() const;
    // The compositor changed the frame size since Open.
    bool SizeChanged() const;
    // Copies the newest frame when it is newer than the one seen last (sequence is updated);
    // false when nothing newer came.
    // Also false when the newest frame's data cannot be read: unreadable then says so.
    bool TakeFrame(TPixelBuffer32& target, std::uint64_t& sequence, bool* unreadable = nullptr);

private:
    struct TImpl;
    std::unique_ptr<TImpl> D;
};

} // namespace lumivex
