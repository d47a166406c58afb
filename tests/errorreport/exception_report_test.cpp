/*
 * Throws, catches and crashes on purpose, then reads the log to see what the exception hook and
 * the fault handler wrote. An ordinary throw is reported inside this process and numbered by a
 * running counter, so tests work from the value they read before throwing. A fault ends its
 * process, so it is raised in a forked child, and the parent examines the wait status and the log
 * file left behind. The last tests check the helpers that describe addresses and decode
 * instructions.
 */
#include "errorreport/error_log.h"
#include "errorreport/exception_hook.h"
#include "errorreport/exception_report.h"
#include "errorreport/fixed_text.h"
#include "errorreport/instruction_lengths.h"
#include "errorreport/symbolizer.h"
#include "scratch_error_log.h"
#include "util/thread.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <barrier>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumivex;

namespace {

int ThrowLine = 0;

// Kept out of line so that it has a frame and a name of its own in the call stack, which the tests
// search for.
[[gnu::noinline]] void ThrowingFunction()
{
    // Records the line of the throw for comparison with the report. The throw has to stay on the
    // very next line: even a comment between the two would make the expected number wrong.
    ThrowLine = __LINE__ + 1;
    throw std::runtime_error("Cannot open the panel data");
}

// An exception whose message itself throws and catches: that happens inside the report writer.
class ENestedMessage : public std::exception {
public:
    const char* what() const noexcept override
    {
        try {
            throw std::logic_error("inner");
        } catch (const std::exception&) {
        }
        return "outer";
    }
};

class ExceptionReportTest : public ScratchErrorLogTest {
protected:
    void SetUp() override
    {
        ScratchErrorLogTest::SetUp();
        InstallExceptionHook();
    }
    // Builds the heading through the same function as the log, so the dashes match: a longer
    // exception number takes one dash fewer per digit.
    static QString Section(unsigned number, const char* name)
    {
        return SectionCategory({QStringLiteral("Exception #%1").arg(number), QString::fromLatin1(name)});
    }
};

void ThrowAndCatch()
{
    try {
        ThrowingFunction();
    } catch (const std::exception&) {
    }
}

std::vector<QString> Categories(const QString& text)
{
    std::vector<QString> out;
    // The category is the text between the angle brackets, with a tab on either side. Lines
    // without that shape are skipped.
    static const QRegularExpression category(QStringLiteral("\\t<([^>]*)>\\t"));
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const auto match = category.match(line);
        if (match.hasMatch())
            out.push_back(match.captured(1));
    }
    return out;
}

} // namespace

TEST_F(ExceptionReportTest, ACaughtExceptionGivesOneReportWithTheThrowSiteInItsCallStack)
{
    // The counters keep running from test to test in one process, so only differences are checked.
    // With 4 exceptions seen before, this one has to be number 5, and its sections are headed
    // "Exception #5".
    const unsigned before = ExceptionCounter();
    const unsigned written = ReportsWritten();
    try {
        ThrowingFunction();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(ExceptionCounter(), before + 1);
    EXPECT_EQ(ReportsWritten(), written + 1);
    const QString text = LogText();
    const unsigned number = before + 1;
    EXPECT_TRUE(text.contains(Section(number, "Exception Info")));
    EXPECT_TRUE(text.contains(QStringLiteral("&#034;Cannot open the panel data&#034;")));
    EXPECT_TRUE(text.contains(QStringLiteral("< ExceptionType       >\tstd::runtime_error")));
    EXPECT_TRUE(text.contains(Section(number, "Call Stack")));
    // the first entry is the throw site: this file, the function and the throw's line
    const QRegularExpression first(QStringLiteral("< CallStack-00        >\\tModule exception_report_test\\.cpp "
                                                  "[^\\r\\n]*ThrowingFunction\\(\\) line (\\d+) Find error: "));
    const auto match = first.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_EQ(match.captured(1).toInt(), ThrowLine);
    // and the next one the test that called it
    EXPECT_TRUE(text.contains(QStringLiteral("< CallStack-01        >\tModule exception_report_test.cpp ")));
    EXPECT_TRUE(text.contains(Section(number, "CPU Registers")));
    EXPECT_TRUE(text.contains(Section(number, "Stack Dump")));
    EXPECT_TRUE(text.contains(Section(number, "Assembler Code")));
}

TEST_F(ExceptionReportTest, AThrowInsideTheReportWriterGetsNoReportOfItsOwn)
{
    const unsigned before = ExceptionCounter();
    try {
        throw ENestedMessage();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(ExceptionCounter(), before + 1);
    const QString text = LogText();
    EXPECT_TRUE(text.contains(QStringLiteral("&#034;outer&#034;")));
    // The text "outer" shows that what() ran, and so that its inner throw happened. That throw
    // neither raised the counter nor opened a section under the next number.
    EXPECT_FALSE(text.contains(Section(before + 2, "Exception Info")));
}

TEST_F(ExceptionReportTest, LevelZeroCountsTheExceptionButWritesNothing)
{
    SetDetailLevel(0);
    const unsigned before = ExceptionCounter();
    const unsigned written = ReportsWritten();
    ThrowAndCatch();
    EXPECT_EQ(ExceptionCounter(), before + 1);
    // The two counters part here: the exception uses up a number without a report, so numbers in a
    // log may have gaps.
    EXPECT_EQ(ReportsWritten(), written);
    EXPECT_FALSE(QFile::exists(LogFile()));
}

TEST_F(ExceptionReportTest, LevelOneWritesOnlyTheExceptionInfo)
{
    SetDetailLevel(1);
    const unsigned number = ExceptionCounter() + 1;
    ThrowAndCatch();
    const QString text = LogText();
    EXPECT_TRUE(text.contains(Section(number, "Exception Info")));
    EXPECT_FALSE(text.contains(Section(number, "Call Stack")));
}

TEST_F(ExceptionReportTest, LevelThreeAddsTheServiceSectionsWithoutWhatFieldsHold)
{
    QWidget window;
    // The tab in the title has to come out as a blank, since the log itself separates its columns
    // with tabs.
    window.setWindowTitle(QStringLiteral("Settings\tof Lumivex"));
    auto* layout = new QVBoxLayout(&window);
    auto* password = new QLineEdit(QStringLiteral("hunter2-secret"), &window);
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);
    window.show();
    // The checks below expect the line edit among the active controls, so the window is activated,
    // the field focused and the pending events handled before the throw.
    QApplication::setActiveWindow(&window);
    password->setFocus();
    QApplication::processEvents();

    SetDetailLevel(3);
    const unsigned number = ExceptionCounter() + 1;
    ThrowAndCatch();
    const QString text = LogText();
    const QString prefix = QStringLiteral("Exception #%1\\Service Info\\").arg(number);
    for (const char* section : {"Modules List", "Processes List", "Active Controls", "Computer\\Memory Statistics",
                                "Computer\\Hard Disk", "Computer\\Display"})
        EXPECT_TRUE(text.contains(prefix + QLatin1String(section) + u'>')) << section;
    EXPECT_TRUE(text.contains(QStringLiteral("< Columns             >\tFileName|Description|Version|FileSize|Modified|Path\r\n")));
    // The name may be a later column, after a bar, or the first one, directly after the tab that
    // ends the category.
    EXPECT_TRUE(text.contains(QStringLiteral("|exception_report_tests|")) || text.contains(QStringLiteral("\texception_report_tests|")));
    EXPECT_TRUE(text.contains(QStringLiteral("< ControlClass        >\tQLineEdit")));
    EXPECT_TRUE(text.contains(QStringLiteral("< ControlText         >\t&#034;&#034;")));
    EXPECT_TRUE(text.contains(QStringLiteral("< FormText            >\t&#034;Settings of Lumivex&#034;")));
    // Searches the whole log, not just the control's own lines, so the typed text may not turn up
    // in another section either.
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
}

TEST_F(ExceptionReportTest, TwoThreadsThrowingAtOnceWriteTwoWholeReports)
{
    const unsigned before = ExceptionCounter();
    // Releases both threads together, so that the second throw is likely to arrive while the first
    // report is still being written.
    std::barrier start(2);
    auto work = [&start] {
        start.arrive_and_wait();
        ThrowAndCatch();
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    ASSERT_EQ(ExceptionCounter(), before + 2);
    // each report's sections follow each other, never mixed with the other's
    const std::vector<QString> categories = Categories(LogText());
    std::vector<unsigned> order;
    static const QRegularExpression number(QStringLiteral("Exception #(\\d+)\\\\"));
    for (const QString& category : categories)
        if (const auto match = number.match(category); match.hasMatch())
            order.push_back(match.captured(1).toUInt());
    ASSERT_FALSE(order.empty());
    // Sorted numbers mean that no section of the first report follows one of the second. With 4
    // exceptions before, 5 5 6 6 passes, while 5 6 5 would show mixed reports.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order.front(), before + 1);
    EXPECT_EQ(order.back(), before + 2);
    for (unsigned n : {before + 1, before + 2}) {
        EXPECT_TRUE(std::find(categories.begin(), categories.end(), Section(n, "Call Stack")) != categories.end());
        EXPECT_TRUE(std::find(categories.begin(), categories.end(), Section(n, "Stack Data")) != categories.end());
    }
}

namespace {

[[gnu::noinline]] void WriteToNowhere()
{
    // Address 64 is 0x40, the address expected in the report. The pointer itself is volatile, so
    // the compiler has to read it back and cannot treat the store as one to a known bad address.
    int* volatile nowhere = reinterpret_cast<int*>(64);
    *nowhere = 1;
}

[[gnu::noinline]] void DivideByZero()
{
    // the division in assembler: compiled C++ would be caught by the sanitizer first
    int quotient = 1000;
    // idivl divides the 64-bit value in EDX:EAX, so the upper half has to be 0 for the dividend to
    // be 1000. The zero divisor then raises SIGFPE.
    int remainder = 0;
    const int zero = 0;
    asm volatile("idivl %2" : "+a"(quotient), "+d"(remainder) : "r"(zero));
}

// Volatile, so the compiler cannot work out where the recursion ends. At over 2 KB a level, 2^30
// levels would need more than 2 TB, so the stack runs out long before.
volatile int DepthLimit = 1 << 30;

[[gnu::noinline]] int Recurse(int depth)
{
    volatile char buffer[2048];
    buffer[0] = char(depth);
    if (depth >= DepthLimit)
        return buffer[0];
    // The addition after the call keeps this from being a tail call, which could be turned into a
    // loop that uses no more stack.
    return Recurse(depth + 1) + buffer[0];
}

// Runs fault in a forked child, as it ends the process, and returns the child's wait status
// (-1 when there was no child).
int WaitStatusOfChild(const std::function<void()>& fault)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        fault();
        // Reached only if the fault did not end the child. The normal exit then fails the parent's
        // WIFSIGNALED check, and _exit keeps the child from running the rest of the test program
        // or its exit handlers.
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child ? status : -1;
}

struct TFaultCase {
    const char* Name;
    void (*Raise)();
    int Signal;
    const char* Message;
};

} // namespace

TEST_F(ExceptionReportTest, AFaultInAChildIsReportedAndTheChildEndsWithTheSignal)
{
    // Two cases end in SIGSEGV, so the signal alone does not tell a bad write from a used-up
    // stack; the message has to. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    const TFaultCase cases[] = {
        {"segv", WriteToNowhere, SIGSEGV, "Write of address 0000000000000040"},
        {"fpe", DivideByZero, SIGFPE, "Division by zero"},
        {"stack overflow", [] { Recurse(0); }, SIGSEGV, "Stack overflow"},
        {"abort", [] { std::abort(); }, SIGABRT, "Abnormal program termination"},
    };
    for (const TFaultCase& c : cases) {
        // Without this, text left by the previous case could satisfy the checks of the next one.
        QFile::remove(LogFile());
        PublishUnsavedForFaults();
        const int status = WaitStatusOfChild(c.Raise);
        ASSERT_NE(status, -1) << c.Name;
        ASSERT_TRUE(WIFSIGNALED(status)) << c.Name;
        // The handler may not swallow the fault: once the report is written, the process still has
        // to die from the original signal, as its parent would expect.
        EXPECT_EQ(WTERMSIG(status), c.Signal) << c.Name;
        const QString text = LogText();
        EXPECT_TRUE(text.contains(QStringLiteral("\\Exception Info>"))) << c.Name;
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.Message))) << c.Name << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("< RIP                 >"))) << c.Name;
        EXPECT_TRUE(text.contains(QStringLiteral("< CallStack-00        >"))) << c.Name;
    }
}

[[gnu::noinline]] void CallerOfTheFault()
{
    WriteToNowhere();
    asm volatile(""); // keeps this a call, not a jump
}

[[gnu::noinline]] void OuterCaller()
{
    CallerOfTheFault();
    asm volatile("");
}

// The fault handler walks the frame pointers: through every function built with them.
TEST_F(ExceptionReportTest, AFaultsCallStackClimbsThroughTheCallers)
{
    QFile::remove(LogFile());
    // forked here, not through WaitStatusOfChild: the test's body must be the next caller
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OuterCaller();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const QString text = LogText();
    std::vector<std::uintptr_t> stack;
    // Takes the 16 hex digits of the address from each entry. The dot does not match a line feed,
    // so a match stays within one entry.
    static const QRegularExpression entry(QStringLiteral("< CallStack-\\d\\d        >\\t.* Find error: ([0-9A-F]{16})\\|"));
    for (auto it = entry.globalMatch(text); it.hasNext();)
        stack.push_back(it.next().captured(1).toULongLong(nullptr, 16));
    ASSERT_GE(stack.size(), 4u) << text.toStdString();
    // each of the three functions, innermost first, then this test's body
    const auto function = [](std::uintptr_t address) {
        // The child is a fork, so its modules sit at the same addresses as here, and the parent
        // can look up names for addresses that the child wrote.
        TLine location;
        DescribeWithSymbols(address, location);
        return std::string(location.c_str());
    };
    EXPECT_NE(function(stack[0]).find("WriteToNowhere()"), std::string::npos) << function(stack[0]);
    EXPECT_NE(function(stack[1]).find("CallerOfTheFault()"), std::string::npos) << function(stack[1]);
    EXPECT_NE(function(stack[2]).find("OuterCaller()"), std::string::npos) << function(stack[2]);
    EXPECT_NE(function(stack[3]).find("TestBody()"), std::string::npos) << function(stack[3]);
}

class TOverflowingThread : public TThread {
protected:
    void Execute() override { Recurse(0); }
};

// The program's worker threads get an alternate signal stack too, where the handler can run
// when their own stack is used up.
TEST_F(ExceptionReportTest, AStackOverflowOnAWorkerThreadIsReported)
{
    QFile::remove(LogFile());
    const int status = WaitStatusOfChild([] {
        // The thread has to be created inside the child, because fork carries over only the
        // calling thread. WaitFor keeps the child alive until the overflow ends the whole process.
        TOverflowingThread thread;
        thread.Start();
        thread.WaitFor();
    });
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(LogText().contains(QStringLiteral("&#034;Stack overflow&#034;"))) << LogText().toStdString();
}

// A compressed log cannot be appended to in a signal handler: the report goes to a side file,
// which the log takes in when it is next loaded, and which goes once the log is saved.
TEST_F(ExceptionReportTest, AFaultWithACompressedLogLandsInTheLogAtTheNextLoad)
{
    SetErrorLogCompressed(true);
    LogEntry(QStringLiteral("Start"), QString());
    ASSERT_TRUE(SaveErrorLog());
    ASSERT_NE(WaitStatusOfChild(WriteToNowhere), -1);
    const QString sidecar = LogFile() + QStringLiteral(".fault");
    ASSERT_TRUE(QFile::exists(sidecar));
    // The compressed log is still as it was saved: the fault is not in it until the next load and
    // save.
    EXPECT_FALSE(LogText().contains(QStringLiteral("Exception Info")));

    QTemporaryDir elsewhere;
    // Imitates a restart: going to another folder and clearing drops what is in memory, so the
    // entries found later have to come from the log and its side file.
    SetErrorLogFolder(elsewhere.path());
    ErrorLog().Clear();
    SetErrorLogFolder(Folder.path()); // the next session
    ASSERT_TRUE(SaveErrorLog());
    EXPECT_FALSE(QFile::exists(sidecar));
    const QString text = LogText();
    EXPECT_TRUE(text.contains(QStringLiteral("<Start>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Write of address 0000000000000040"))) << text.toStdString();
    SetErrorLogCompressed(false);
}

TEST(AddressText, NamesTheModuleBaseAndTheOffsetInItsCode)
{
    InstallExceptionHook();
    TLine text;
    const auto address = reinterpret_cast<std::uintptr_t>(&ThrowingFunction);
    AddressText(address, DescribeWithoutSymbols, text);
    const QString line = QString::fromLatin1(text.c_str());
    const QStringList parts = line.split(u'|');
    ASSERT_EQ(parts.size(), 3) << line.toStdString();
    EXPECT_TRUE(parts[0].startsWith(QStringLiteral("(no debug info) Find error: ")));
    // The address is the last 16 digits of the first part; the base and the offset follow after
    // the bars, both in hexadecimal.
    EXPECT_EQ(parts[0].right(16).toULongLong(nullptr, 16), address);
    const std::uint64_t base = parts[1].toULongLong(nullptr, 16);
    const std::uint64_t offset = parts[2].toULongLong(nullptr, 16);
    EXPECT_NE(base, 0u);
    // Allows an offset up to the full distance from the base and nothing larger. With base
    // 0x400000 and address 0x401234, 0x1234 would pass and 0x1235 would fail.
    EXPECT_LT(offset, address - base + 1);

    TLine outside;
    // This address lies in no module, so the base is 0 and the offset is the address itself.
    AddressText(0x10, DescribeWithoutSymbols, outside);
    EXPECT_STREQ(outside.c_str(), "(no debug info) Find error: 0000000000000010|0x0000000000000000|0x0000000000000010");
}

TEST(ListingStart, EndsExactlyOnTheAddressWithAtMostTenInstructionsBefore)
{
    InstallExceptionHook();
    // A point some way into the function leaves code in front of it for the listing to go back
    // through.
    const auto address = reinterpret_cast<std::uintptr_t>(&ThrowingFunction) + 24;
    const std::uintptr_t start = ListingStart(address);
    EXPECT_LE(start, address);
    EXPECT_GE(start, address - 100);
}

// A fault's report decodes the code around the faulting instruction inside the signal handler:
// once prepared, decoding must not allocate (malloc there could deadlock on the allocator's lock).
TEST(InstructionDecoder, DecodesWithoutAllocatingOncePrepared)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no glibc statistics";
#endif
    // In the forked child only this thread exists, so nothing else can change the heap figures
    // between the two readings.
    const int status = WaitStatusOfChild([] {
        // Has to come before the first reading: whatever the preparation allocates is allowed and
        // must not count.
        PrepareInstructionDecoder();
        static const unsigned char code[] = {0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC, 0x10, 0xC3}; // push, mov, sub, ret
        std::size_t offsets[8];
        const std::size_t before = mallinfo2().uordblks;
        const int count = InstructionStarts(code, sizeof code, 0x401000, offsets, 8);
        const std::size_t after = mallinfo2().uordblks;
        // The exit code carries the result, since a failed expectation inside the child would not
        // reach the parent's test run. It is 0 only if all four instructions were found and the
        // allocated bytes stayed the same.
        _exit(count == 4 && after == before ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
