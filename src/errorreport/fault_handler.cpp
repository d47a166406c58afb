// The fault side of the hook. The handler runs on an alternate stack and uses only what is safe
// there: the tables prepared beforehand (modules, decoder, log file name, unsaved entries),
// process_vm_readv to read memory, clock_gettime, open/write/close. It takes no lock that the
// faulting thread could hold: the one report writer at a time is a flag tried without waiting
// forever, and the faulting thread's own report in progress is the thread's Writing flag.
#include "errorreport/exception_hook.h"

#include "errorreport/error_log.h"
#include "errorreport/exception_report.h"
#include "errorreport/fault_target.h"
#include "errorreport/memory_probe.h"
#include "errorreport/module_table.h"
#include "errorreport/report_state.h"
#include "util/thread.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace lumivex {

namespace {

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int MaxFrames = 27;
constexpr std::size_t AlternateStackSize = 128 * 1024;

std::atomic_flag WriterBusy = ATOMIC_FLAG_INIT;
std::atomic<long> UtcOffsetSeconds{0}; // taken at installation: localtime is not safe in a handler

// write may take only part of the data, so the loop goes on with what is left. An interrupted call
// is retried; any other failure, or a zero result, drops the rest silently.
void WriteAll(int file, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(file, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= std::size_t(written);
    }
}

// "yyyy-mm-dd hh:nn:ss" of the local time, from the offset taken beforehand.
void AddLocalTime(TLine& line)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds = now.tv_sec + UtcOffsetSeconds.load();
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds towards zero, so a time before 1970 has to move to the previous day: -3600
    // gives day 0 and rest -3600, corrected to day -1 and 82800, which is 23:00.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // days since 1970-01-01 to a civil date (the proleptic Gregorian calendar)
    days += 719468;
    // Years are counted from 1 March here, so that a leap day comes last in its year, and in eras
    // of 400 years or 146097 days. 1970-01-01 is day 719468: era 4, day of era 135080, year of era
    // 369, day of year 306, month index 10. That makes day 1 of month 1, and the year is 369 +
    // 1600 + 1 = 1970, the last 1 because January and February belong to the March year before.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = unsigned(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const unsigned month = unsigned(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const unsigned year = unsigned(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    auto two = [&line](unsigned value) {
        if (value < 10)
            line.Add('0');
        line.AddDecimal(value);
    };
    line.AddDecimal(year).Add('-');
    two(month);
    line.Add('-');
    two(day);
    line.Add(' ');
    two(unsigned(rest / 3600));
    line.Add(':');
    two(unsigned(rest / 60 % 60));
    line.Add(':');
    two(unsigned(rest % 60));
}

// The log's escaping of characters that would break a line.
void AddEscaped(TFixedText<1024>& out, const char* text)
{
    for (; *text; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        // Codes get three digits: a tab becomes &#009; and a double quote &#034;. The ampersand is
        // escaped as well, so text that already looks like an escape stays distinguishable. Bytes
        // from 128 up pass unchanged, which keeps UTF-8 sequences whole.
        if (c < 32 || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>' || c == 127) {
            out.Add("&#");
            if (c < 100)
                out.Add('0');
            if (c < 10)
                out.Add('0');
            out.AddDecimal(c).Add(';');
        } else {
            out.Add(char(c));
        }
    }
}

// Turns each section heading and value into one time-stamped log line and writes it at once, so
// the lines finished before a second fault are already handed to the system. The descriptor stays
// the caller's: WriteFaultReport opens and closes it.
class TFileSink : public IReportSink {
public:
    explicit TFileSink(int file) : FFile(file) {}
    void Section(const char* path) override
    {
        TFixedText<1024> category;
        std::size_t length = 0;
        while (path[length])
            ++length;
        // Dashes fill the heading to 100 characters from the left: a path of 25 gets 75, one of
        // 100 or more gets none.
        for (std::size_t i = length; i < 100; ++i)
            category.Add('-');
        category.Add(path);
        Entry(category.c_str(), "");
    }
    void Value(const char* name, const char* value) override
    {
        TFixedText<1024> category;
        category.Add(' ').Add(name);
        // The blank and the name are padded to 21 characters, so "ExceptionCode" (14 with its
        // blank) gets 7 more.
        for (std::size_t i = category.size(); i < 21; ++i)
            category.Add(' ');
        Entry(category.c_str(), value);
    }

private:
    void Entry(const char* category, const char* message)
    {
        TLine time;
        AddLocalTime(time);
        TFixedText<1024> line;
        line.Add('[').Add(time.c_str()).Add("]\t<");
        AddEscaped(line, category);
        line.Add(">\t");
        AddEscaped(line, message);
        line.Add("\r\n");
        WriteAll(FFile, line.c_str(), line.size());
    }
    int FFile;
};

bool NearStackPointer(std::uintptr_t address, std::uintptr_t stackPointer)
{
    // The smaller value is taken from the larger because the subtraction is unsigned. A push that
    // runs off the stack faults 8 bytes below RSP and counts as near, while a null pointer is far
    // away; a distance of exactly 64 KiB no longer counts.
    const std::uintptr_t distance = address > stackPointer ? address - stackPointer : stackPointer - address;
    return distance < 64 * 1024;
}

// The message of the fault, as the runtime library would word it.
void FaultMessage(int signal, const siginfo_t* info, const ucontext_t* context, const TModuleInfo* module,
                  TFixedText<1024>& message, bool& stackOverflow)
{
    const auto faultAddress = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const auto rip = std::uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
    const auto rsp = std::uintptr_t(context->uc_mcontext.gregs[REG_RSP]);
    stackOverflow = false;
    switch (signal) {
    case SIGSEGV:
        if (NearStackPointer(faultAddress, rsp)) {
            stackOverflow = true;
            message.Add("Stack overflow");
        } else if (!module) {
            message.Add("Access violation");
        } else {
            // Bit 1 of the x86 page fault error code is set for a write.
            const bool write = (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
            message.Add("Access violation at address ").AddHexDigits(rip, 16).Add(" in module '");
            message.Add(ModuleFileTitle(*module)).Add("'. ").Add(write ? "Write" : "Read").Add(" of address ");
            message.AddHexDigits(faultAddress, 16);
        }
        break;
    case SIGBUS:
        message.Add("Bus error at address ").AddHexDigits(rip, 16).Add(". Access of address ").AddHexDigits(faultAddress, 16);
        break;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: message.Add("Division by zero"); break;
        case FPE_INTOVF: message.Add("Integer overflow"); break;
        case FPE_FLTDIV: message.Add("Floating point division by zero"); break;
        case FPE_FLTOVF: message.Add("Floating point overflow"); break;
        case FPE_FLTUND: message.Add("Floating point underflow"); break;
        default: message.Add("Invalid floating point operation"); break;
        }
        break;
    case SIGILL:
        message.Add(info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? "Privileged instruction"
                                                                                : "Illegal instruction");
        break;
    default:
        message.Add("Abnormal program termination");
        break;
    }
}

// Return addresses along the chain of saved frame pointers, while it stays readable and climbs.
int WalkFrames(const ucontext_t* context, std::uintptr_t* stack)
{
    int count = 0;
    // The first entry is the faulting instruction itself, so the count is at least 1 even when RBP
    // leads nowhere.
    stack[count++] = std::uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
    std::uintptr_t frame = std::uintptr_t(context->uc_mcontext.gregs[REG_RBP]);
    while (count < MaxFrames && frame != 0) {
        std::uintptr_t saved[2];
        // saved[0] is the caller's RBP and saved[1] the return address. Code built without frame
        // pointers can leave any value in RBP, so the pair is read through ReadOwnMemory and not
        // dereferenced.
        if (!ReadOwnMemory(frame, saved, sizeof saved) || saved[1] == 0)
            break;
        // A return address points past the call. One less lies inside the call instruction, so the
        // entry belongs to the calling code even when the call is the last instruction of its
        // function.
        stack[count++] = saved[1] - 1;
        // The stack grows down, so a caller's frame lies higher. Demanding a strict climb stops
        // the walk on a loop of frame pointers.
        if (saved[0] <= frame)
            break;
        frame = saved[0];
    }
    return count;
}

void WriteFaultReport(int signal, siginfo_t* info, ucontext_t* context)
{
    // Counted before the checks below, so a fault that is not written still gets a number.
    const unsigned number = ++report_state::Counter;
    // Only the low seven bits are the level: 0x82 counts as 2.
    const unsigned level = DetailLevel() & 0x7F;
    const TFaultTarget target = CurrentFaultTarget();
    if (level == 0 || !target.Enabled || !target.FileName)
        return;
    const int file = open(target.FileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    if (target.Prelude)
        WriteAll(file, target.Prelude, target.PreludeSize);

    const greg_t* registers = context->uc_mcontext.gregs;
    TRegisters values;
    // Follows TRegisters::Names position by position; a swap here would print values under the
    // wrong names.
    const int order[TRegisters::Count] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP, REG_R8,
                                          REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < TRegisters::Count; ++i)
        values.Values[i] = std::uint64_t(registers[order[i]]);
    values.Rsp = std::uint64_t(registers[REG_RSP]);
    values.Rip = std::uint64_t(registers[REG_RIP]);

    TModuleInfo module;
    const bool inModule = FindModule(values.Rip, module);
    TFixedText<1024> message;
    bool stackOverflow = false;
    FaultMessage(signal, info, context, inModule ? &module : nullptr, message, stackOverflow);
    std::uintptr_t stack[MaxFrames] = {};
    const int frames = WalkFrames(context, stack);

    TExceptionFacts facts;
    facts.Number = number;
    facts.Level = level > 2 ? 2 : level; // the service sections need more than a handler may do
    facts.Address = values.Rip;
    facts.Message = message.c_str();
    facts.Code = std::uint32_t(signal);
    facts.Flags = std::uint32_t(info->si_code);
    facts.NumberParameters = signal == SIGSEGV || signal == SIGBUS ? 2 : 0;
    facts.Stack = stack;
    facts.StackCount = frames;
    facts.Registers = &values;
    facts.StackPointer = values.Rsp;
    facts.ThreadHandle = std::uint64_t(pthread_self());
    facts.ThreadId = std::uint64_t(syscall(SYS_gettid));
    (void)stackOverflow;
    TFileSink sink(file);
    WriteExceptionReport(sink, facts);
    ++report_state::Written;
    close(file);
}

// Writes the report, then gives the signal back to its default action. A second fault during the
// report finds Writing set and goes straight to the default action, so a failing report cannot
// start another one on the same thread.
void OnFault(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (!report_state::Writing) {
        report_state::Writing = true;
        // Another thread's fault report first, for a while; then this one regardless.
        for (int tries = 0; tries < 200 && WriterBusy.test_and_set(); ++tries) {
            // 200 tries of 10 ms make a wait of about two seconds at most.
            timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        WriteFaultReport(signal, info, static_cast<ucontext_t*>(context));
        WriterBusy.clear();
        report_state::Writing = false;
    }
    // The signal's own action from here: the process ends with it (and leaves its core).
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    errno = savedErrno;
    // The signal is blocked while its own handler runs, so raise leaves it pending and it is
    // delivered once OnFault returns. The default action therefore has to be in place before this.
    raise(signal);
}

long LocalUtcOffset()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

// This thread's alternate signal stack, given back when the thread ends.
class TAlternateStack {
public:
    // FMemory stays null when nothing was installed, and the destructor then does nothing: a stack
    // set up elsewhere is neither replaced nor disabled.
    TAlternateStack()
    {
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
            return; // the thread has one already
        FMemory = std::malloc(AlternateStackSize);
        if (!FMemory)
            return;
        stack_t alternate{};
        alternate.ss_sp = FMemory;
        alternate.ss_size = AlternateStackSize;
        if (sigaltstack(&alternate, nullptr) != 0) {
            std::free(FMemory);
            FMemory = nullptr;
        }
    }
    ~TAlternateStack()
    {
        if (!FMemory)
            return;
        // The stack is switched off before its memory is freed; in the other order a signal in
        // between would run on freed memory.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(FMemory);
    }
    TAlternateStack(const TAlternateStack&) = delete;
    TAlternateStack& operator=(const TAlternateStack&) = delete;

private:
    void* FMemory = nullptr;
};

} // namespace

void PrepareThreadForFaults()
{
    // Built at the thread's first call and destroyed when the thread ends, so repeated calls set
    // nothing up twice.
    static thread_local TAlternateStack stack;
    (void)stack;
}

namespace report_state {

void InstallFaultHandlers()
{
    // The time offset and this thread's stack come before the first sigaction, since a fault may
    // arrive right after it.
    UtcOffsetSeconds.store(LocalUtcOffset());
    PrepareThreadForFaults();
    SetThreadStartHook(PrepareThreadForFaults); // the program's worker threads as well
    for (int signal : FaultSignals) {
        struct sigaction action {};
        action.sa_sigaction = OnFault;
        // SA_ONSTACK moves the handler to the alternate stack, without which a stack overflow
        // would leave it no room to run. SA_SIGINFO supplies the fault details and the register
        // context.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace report_state

} // namespace lumivex
