#pragma once
// A hidden window that receives numbered messages: posted ones arrive through the event
// loop of the thread the window lives in, sent ones are handled at once and return a result.
#include "util/messages.h"

#include <QEvent>
#include <QObject>

#include <functional>

namespace lumivex {

class TMessageEvent : public QEvent {
public:
    TMessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam)
        : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam)
    {
    }
    static QEvent::Type EventType();

    unsigned Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result = 0;
};

class TMessageWindow : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(TMessageEvent&)>;

    explicit TMessageWindow(QObject* parent = nullptr);
    explicit TMessageWindow(THandler handler, QObject* parent = nullptr);

    void SetHandler(THandler handler) { FHandler = std::move(handler); }

    // Queues the message; safe from any thread.
    void Post(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Handles the message now on the window's thread and returns its result; from another
    // thread the caller waits until the window's thread has handled it.
    LRESULT Send(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    bool event(QEvent* e) override;
    // Default: the handler given; override in windows that handle their own messages.
    virtual void HandleMessage(TMessageEvent& message);

private:
    void Dispatch(TMessageEvent& message);

    THandler FHandler;
};

} // namespace lumivex
