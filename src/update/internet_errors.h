#pragma once
// The error codes of downloads, as the Internet functions of the original platform numbered
// them, and their messages. Download failures of libcurl are mapped onto them, so that every
// message the user sees comes from this one table.
#include <QString>

namespace lumivex {

constexpr int ErrorInternetTimeout = 12002;
constexpr int ErrorInternetInvalidUrl = 12005;
constexpr int ErrorInternetUnrecognizedScheme = 12006;
constexpr int ErrorInternetNameNotResolved = 12007;
constexpr int ErrorInternetOperationCancelled = 12017;
constexpr int ErrorInternetCannotConnect = 12029;
constexpr int ErrorInternetConnectionAborted = 12030;
constexpr int ErrorInternetConnectionReset = 12031;
constexpr int ErrorInternetSecCertDateInvalid = 12037;
constexpr int ErrorInternetSecCertCnInvalid = 12038;
constexpr int ErrorInternetHttpsToHttpOnRedir = 12040;
constexpr int ErrorInternetInvalidCa = 12045;
constexpr int ErrorHttpInvalidServerResponse = 12152;
constexpr int ErrorHttpRedirectFailed = 12156;

// "NAME - meaning" for a code of 12001..12171 ("Unknown WININET error #N" when the table
// lacks it); empty for any other code.
QString InternetErrorText(int code);

} // namespace lumivex
