#pragma once
// The program's error reporter: the error log in the settings folder, reporting on, the
// support address of this build, and the error dialog.
#include "errorreport/error_reporter.h"

#include <QApplication>

#include <memory>

namespace lumivex {

std::unique_ptr<TErrorReporter> MakeProgramReporter(QObject* owner);

// An exception escaping an event handler goes to the application's exception handler (the
// error dialog) instead of ending the program.
class TGuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace lumivex
