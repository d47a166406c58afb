#pragma once
// What the controller needs of the update check: start it, and hear either the service's
// document or an error code (0: no document, with nothing more to say).
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace lumivex {

class IUpdateChecker {
public:
    virtual ~IUpdateChecker() = default;
    // False when the build names no update service; nothing can be asked then.
    virtual bool Configured() const = 0;
    virtual bool Busy() const = 0;
    virtual void Start() = 0;
    // The text for an error code; empty when there is none.
    virtual QString ErrorText(int code) const = 0;

    std::function<void(const QByteArray& document)> OnDocument;
    std::function<void(int code)> OnError;
};

// A build without an update service: every check ends at once without a document.
class TNoUpdateService : public QObject, public IUpdateChecker {
public:
    bool Configured() const override { return false; }
    bool Busy() const override { return false; }
    void Start() override;
    QString ErrorText(int) const override { return {}; }
};

} // namespace lumivex
