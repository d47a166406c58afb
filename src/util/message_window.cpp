/*
 * Posted and sent messages meet in Dispatch, which runs HandleMessage on the window's thread under
 * CallGuarded.
 */
#include "util/message_window.h"

#include "util/exception_handler.h"

#include <QCoreApplication>
#include <QThread>

namespace lumivex {

QEvent::Type TMessageEvent::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TMessageWindow::TMessageWindow(QObject* parent) : QObject(parent) {}

TMessageWindow::TMessageWindow(THandler handler, QObject* parent) : QObject(parent), FHandler(std::move(handler)) {}

void TMessageWindow::Post(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // The event must be on the heap: Qt's queue takes ownership and deletes it after delivery.
    QCoreApplication::postEvent(this, new TMessageEvent(msg, wParam, lParam));
}

LRESULT TMessageWindow::Send(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    TMessageEvent message(msg, wParam, lParam);
    // A blocking queued call to the current thread would deadlock, so this case dispatches
    // directly. In the other, the blocking wait keeps the captured stack message alive.
    if (thread() == QThread::currentThread()) {
        Dispatch(message);
    } else {
        QMetaObject::invokeMethod(this, [this, &message] { Dispatch(message); },
                                  Qt::BlockingQueuedConnection);
    }
    return message.Result;
}

bool TMessageWindow::event(QEvent* e)
{
    if (e->type() == TMessageEvent::EventType()) {
        Dispatch(*static_cast<TMessageEvent*>(e));
        return true;
    }
    return QObject::event(e);
}

void TMessageWindow::HandleMessage(TMessageEvent& message)
{
    if (FHandler)
        FHandler(message);
}

// After an exception, Result keeps whatever the handler had set, or its initial 0.
void TMessageWindow::Dispatch(TMessageEvent& message)
{
    // An exception in a handler goes to the application's handler; the message still returns.
    CallGuarded([&] { HandleMessage(message); });
}

} // namespace lumivex
