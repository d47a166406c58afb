// __cxa_throw and __cxa_begin_catch are defined here, in the program itself, so that every throw
// and catch of the process (libraries included) passes through the report hook before reaching
// the C++ runtime's own functions. The signatures are the compiler's own declarations of them
// (no <cxxabi.h> here: its declaration differs in the type of the second argument).
#include "errorreport/report_state.h"

#include <cstdlib>

#include <dlfcn.h>

namespace {

using TThrow = void (*)(void*, void*, void (*)(void*));
using TBeginCatch = void* (*)(void*);

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

[[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*))
{
    static const TThrow next = Next<TThrow>("__cxa_throw");
    lumivex::report_state::OnThrow();
    next(object, type, destructor);
    std::abort(); // the runtime's __cxa_throw does not return
}

void* __cxa_begin_catch(void* exception) noexcept
{
    static const TBeginCatch next = Next<TBeginCatch>("__cxa_begin_catch");
    void* caught = next(exception);
    lumivex::report_state::OnCatch();
    return caught;
}

} // extern "C"
