#pragma once
// The application's exception handler: where an exception goes that escapes a handler of a
// window message, a timer or another event, so that the handler's caller returns normally
// instead of the program ending. The program installs its own (a logged error box); until
// then the exception's text goes to standard error.
#include <exception>
#include <functional>

namespace lumivex {

using TExceptionHandler = std::function<void(std::exception_ptr)>;

void SetApplicationExceptionHandler(TExceptionHandler handler);
TExceptionHandler CurrentApplicationExceptionHandler();
// Hands the exception to the handler; never throws.
void HandleApplicationException(std::exception_ptr error);

// Runs call, handing any exception it raises to the application's exception handler.
template <typename Call>
void CallGuarded(Call&& call)
{
    try {
        call();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

} // namespace lumivex
