/*
 * Turns a caught exception into a type name and message, and builds the dialog's texts from them.
 * DescribeException rethrows the stored exception to learn its type; the other functions work on
 * plain strings. CompleteSentence is the shared step that gives the info and details texts a
 * non-empty, punctuated message.
 */
#include "errorreport/report_texts.h"

#include <QRegularExpression>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace lumivex {

namespace {

QString Demangled(const char* name)
{
    int status = -1;
    // The result is allocated with malloc and belongs to the caller, hence the free below, which
    // also accepts null. When demangling fails, the raw name is used.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && readable ? readable : name);
    std::free(readable);
    return text;
}

// Both texts are stored with backslash-n pairs where a line breaks.
const char* const ReportingInfo =
    "An unhandled application error occurred in %1.\\nA report has been created that includes more information "
    "about the causes of the error. By submitting this error report, you will help us to improve the "
    "application.\\nIf you click \"Continue\", the application will ignore this error and attempt to "
    "continue.\\n\\n%2";
const char* const PlainInfo =
    "An unhandled application error occurred in %1.\\nThe application will ignore this error and attempt to "
    "continue.\\n\\n%2";

} // namespace

TExceptionDescription DescribeException(std::exception_ptr error)
{
    TExceptionDescription description;
    // A null pointer must not reach rethrow_exception; the caller gets an empty description
    // instead.
    if (!error)
        return description;
    try {
        // Rethrowing inside the try block lets the catch clauses sort the exception by type.
        // EProblemReport derives from std::exception, so its clause has to come first.
        std::rethrow_exception(error);
    } catch (const EProblemReport&) {
        description.ProblemReport = true;
        description.TypeName = QStringLiteral("lumivex::EProblemReport");
    } catch (const std::exception& e) {
        description.Message = QString::fromUtf8(e.what());
        // The reference is to a polymorphic class, so typeid names the class actually thrown, not
        // std::exception.
        description.TypeName = Demangled(typeid(e).name());
    } catch (...) {
        // Reached by thrown values such as an int or a string: they have a type name but no
        // what(), so Message stays empty.
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            description.TypeName = Demangled(type->name());
    }
    return description;
}

QString CompleteSentence(const QString& message)
{
    QString text = message.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("There are no data");
    // back() needs a non-empty string, which the replacement above ensures. "Disk full" becomes
    // "Disk full.", while "Retry?" stays as it is.
    if (!QStringLiteral("!,.:;?").contains(text.back()))
        text += u'.';
    return text;
}

QString ErrorInfoText(bool reporting, const QString& fileName, const QString& message)
{
    QString sentence = CompleteSentence(message);
    // Only the first line of the message goes into the dialog. The text is already trimmed, so a
    // break is never at position 0 and the sentence cannot become empty.
    const qsizetype lineBreak = sentence.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (lineBreak >= 0)
        sentence.truncate(lineBreak);
    // Passing both values in one arg call fills the places in a single pass, so a "%2" inside the
    // file name is not taken for a place marker.
    QString text = QString::fromLatin1(reporting ? ReportingInfo : PlainInfo).arg(fileName, sentence);
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

QString DetailsMessageText(const QString& moduleName, const QString& message)
{
    QString text = message.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("There are no data");
    // A lone carriage return becomes a full line break: "a\rb" turns into "a\r\nb". Text that
    // already has such pairs is left alone, since replacing their first half would double the line
    // feed.
    if (!text.contains(QStringLiteral("\r\n")))
        text.replace(u'\r', QStringLiteral("\r\n"));
    return QStringLiteral("Exception in module %1.\r\n%2").arg(moduleName, CompleteSentence(text));
}

// Each number belongs to its field, so with only a title and an actual result the text holds
// headings 1 and 4, without renumbering.
QString IssueText(const TIssueFields& fields)
{
    QString text;
    const auto add = [&text](const QString& value, const QString& heading, const char* separator) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            text += heading + QLatin1String(separator) + trimmed + QStringLiteral("\r\n\r\n");
    };
    // The title follows its heading on the same line; the longer fields start on a line of their
    // own.
    add(fields.Title, QStringLiteral("1) Issue Title: "), "");
    add(fields.Action, QStringLiteral("2) Action Performed:"), "\r\n");
    add(fields.Expected, QStringLiteral("3) Expected Result:"), "\r\n");
    add(fields.Actual, QStringLiteral("4) Actual Result:"), "\r\n");
    add(fields.Additional, QStringLiteral("5) Additional Information:"), "\r\n");
    return text;
}

} // namespace lumivex
