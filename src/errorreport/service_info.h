#pragma once
// The service sections of an exception report: modules, processes, the active window and the
// computer's state. prefix is "Exception #N".
namespace lumivex {

class IReportSink;
void WriteServiceSections(IReportSink& sink, const char* prefix);

} // namespace lumivex
