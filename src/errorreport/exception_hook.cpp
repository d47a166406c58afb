// The C++ side of the hook: the throw site is taken when an exception is thrown, the report
// written when it is caught (cxa_interpose.cpp calls in here).
#include "errorreport/exception_hook.h"

#include "errorreport/error_log.h"
#include "errorreport/exception_report.h"
#include "errorreport/fault_target.h"
#include "errorreport/instruction_lengths.h"
#include "errorreport/module_table.h"
#include "errorreport/report_texts.h"
#include "errorreport/report_state.h"
#include "errorreport/service_info.h"
#include "errorreport/symbolizer.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <mutex>

using namespace lumivex;

namespace {

constexpr int MaxFrames = 27;

// Where the last exception thrown on this thread came from.
struct TThrowSite {
    bool Pending = false;
    std::uintptr_t Stack[MaxFrames] = {};
    int Count = 0;
    std::uintptr_t StackPointer = 0;
};
thread_local TThrowSite ThrowSite;

std::mutex HookLock; // one report writer at a time

class TLogSink : public IReportSink {
public:
    void Section(const char* path) override { LogSection({QString::fromUtf8(path)}); }
    void Value(const char* name, const char* value) override
    {
        LogValue(QString::fromUtf8(name), QString::fromUtf8(value));
    }
};

void ServiceSectionsToLog(IReportSink& sink, const char* prefix) { WriteServiceSections(sink, prefix); }

void ReportCaught(const TThrowSite& site)
{
    std::lock_guard lock(HookLock);
    report_state::Writing = true;
    const unsigned number = ++report_state::Counter;
    report_state::LastAddress.store(site.Count > 0 ? site.Stack[0] : 0);
    const unsigned level = DetailLevel() & 0x7F;
    if (level > 0 && ErrorLogEnabled()) {
        try {
            // the rethrow inside runs with Writing set, so it is not reported
            const TExceptionDescription caught = DescribeException(std::current_exception());
            const std::string message = caught.Message.toStdString();
            const std::string type = caught.TypeName.toStdString();
            RefreshModuleTable();
            TExceptionFacts facts;
            facts.Number = number;
            facts.Level = level;
            facts.Address = site.Count > 0 ? site.Stack[0] : 0;
            facts.Message = message.c_str();
            facts.TypeName = type.c_str();
            facts.Code = 0x0EEDFADE; // a language exception, not a fault
            facts.Flags = 0x00000001;
            facts.NumberParameters = 0;
            facts.Stack = site.Stack;
            facts.StackCount = site.Count;
            facts.StackPointer = site.StackPointer;
            facts.ThreadHandle = std::uint64_t(pthread_self());
            facts.ThreadId = std::uint64_t(syscall(SYS_gettid));
            facts.Describe = DescribeWithSymbols;
            if (!ProgramHasDebugInfo())
                facts.SymbolsMissing = "The function names and lines of Lumivex need its debug package, lumivex-dbgsym.";
            facts.ServiceSections = ServiceSectionsToLog;
            TLogSink sink;
            WriteExceptionReport(sink, facts);
            ++report_state::Written;
            SaveErrorLog();
        } catch (...) {
            // the report is lost; the exception itself goes on
        }
    }
    report_state::Writing = false;
}

} // namespace

namespace lumivex::report_state {

void OnThrow()
{
    if (!Installed.load(std::memory_order_relaxed) || Writing)
        return;
    TThrowSite& site = ThrowSite;
    site.Pending = true; // counted when caught, also when nothing is written
    site.Count = 0;
    if (!CurrentFaultTarget().Enabled || (DetailLevel() & 0x7F) == 0)
        return; // no report will be written: the stack is not needed
    void* frames[MaxFrames + 4];
    const int count = backtrace(frames, MaxFrames + 4);
    // The throw site is the caller of __cxa_throw (how many frames lie above it depends on the
    // build: a sanitizer's backtrace starts elsewhere).
    static void* const throwFunction = dlsym(RTLD_DEFAULT, "__cxa_throw");
    int first = std::min(count, 2);
    for (int i = 0; i < count && i < 4; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) != 0 && info.dli_saddr == throwFunction) {
            first = i + 1;
            break;
        }
    }
    // a return address less one lies in the call instruction, whose line is the one wanted
    for (int i = first; i < count && site.Count < MaxFrames; ++i)
        site.Stack[site.Count++] = reinterpret_cast<std::uintptr_t>(frames[i]) - 1;
    site.StackPointer = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

void OnCatch()
{
    TThrowSite& site = ThrowSite;
    if (!site.Pending || Writing)
        return;
    site.Pending = false;
    if (Installed.load(std::memory_order_relaxed))
        ReportCaught(site);
}

} // namespace lumivex::report_state

namespace lumivex {

void InstallExceptionHook()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RefreshModuleTable();
        PrepareInstructionDecoder();
        report_state::InstallFaultHandlers();
        report_state::Installed.store(true);
    });
}

bool ExceptionHookInstalled() { return report_state::Installed.load(); }
unsigned ExceptionCounter() { return report_state::Counter.load(); }
unsigned ReportsWritten() { return report_state::Written.load(); }
std::uintptr_t LastExceptionAddress() { return report_state::LastAddress.load(); }

} // namespace lumivex
