#pragma once
// Small address helpers: cutting a URL into host, path and query, and opening a web address
// in the desktop's browser.
#include <QString>

#include <functional>

namespace lumivex {

struct TUrlParts {
    QString Host;
    QString Path;
    QString Query;
};

TUrlParts SplitUrl(const QString& url);

// The address the browser gets: http:// and https:// addresses as they are, "http://" before
// an address without a scheme, and http:// in place of any other scheme (file:, javascript:).
QString BrowserUrl(const QString& address);
// Opens BrowserUrl(address) with opener (the desktop's by default); its result.
bool OpenUrl(const QString& address, const std::function<bool(const QString&)>& opener = {});

} // namespace lumivex
