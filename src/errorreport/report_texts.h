#pragma once
// The texts of the error dialog that depend on the exception.
#include <QString>

#include <exception>

namespace lumivex {

// Opens the error dialog on its description page (the "Report a Problem" command).
class EProblemReport : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

struct TExceptionDescription {
    QString Message;  // what() as it is
    QString TypeName; // the class, demangled
    bool ProblemReport = false;
};
TExceptionDescription DescribeException(std::exception_ptr error);

// The message trimmed, "There are no data" when empty, "." added unless it ends with one of
// ! , . : ; ?
QString CompleteSentence(const QString& message);
// The info text of the error page for the executable's file name and the message.
QString ErrorInfoText(bool reporting, const QString& fileName, const QString& message);
// "Exception in module %s.\r\n%s" with the message text.
QString DetailsMessageText(const QString& moduleName, const QString& message);

// The user's description as one text, fields numbered, empty ones left out.
struct TIssueFields {
    QString Title, Action, Expected, Actual, Additional;
};
QString IssueText(const TIssueFields& fields);

} // namespace lumivex
