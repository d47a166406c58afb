/*
 * Keeps one process-wide handler behind a mutex and routes escaped exceptions to it, or to
 * standard error while none is set.
 */
#include "util/exception_handler.h"

#include <cstdio>
#include <mutex>

namespace lumivex {

namespace {

std::mutex HandlerLock;

TExceptionHandler& Handler()
{
    // Built on first use, so code that runs during static initialisation can already install a
    // handler.
    static TExceptionHandler handler;
    return handler;
}

void PrintException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception.\n");
    }
}

} // namespace

void SetApplicationExceptionHandler(TExceptionHandler handler)
{
    std::lock_guard lock(HandlerLock);
    Handler() = std::move(handler);
}

TExceptionHandler CurrentApplicationExceptionHandler()
{
    std::lock_guard lock(HandlerLock);
    return Handler();
}

void HandleApplicationException(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined, so it stops here.
    if (!error)
        return;
    // The handler is copied under the lock and called outside it: the mutex is not recursive, and
    // a handler that installs another would otherwise deadlock.
    TExceptionHandler handler;
    {
        std::lock_guard lock(HandlerLock);
        handler = Handler();
    }
    try {
        if (handler)
            handler(error);
        else
            PrintException(error);
    } catch (...) {
        PrintException(error); // the handler itself failed: at least say what happened
    }
}

} // namespace lumivex
