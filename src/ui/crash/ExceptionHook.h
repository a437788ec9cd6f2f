#pragma once

// The crash hook: errors that escape an event handler, std::terminate and fatal signals end in the
// Error Report dialog. A fatal signal cannot show a dialog in the dying process, so its report is
// written to a file in the settings folder and shown at the next start.

#include "net/ExceptionRecord.h"

#include <QString>
#include <exception>

// Shows the Error Report dialog for the record, modally and without an owner, and sets handled.
void ReportExceptionHook(const TEurekaExceptionRecord& record, bool& handled);

// Builds the record for the exception in flight and hands it to the hook (main thread only).
void ReportException(const std::exception_ptr& error);

// Installs the terminate handler and the fatal-signal handlers, writing fatal reports to
// reportFile. Call once at start, before the main window exists.
void InstallExceptionHook(const QString& reportFile);

// The two halves of the fatal-signal handling, separate so a test can prepare in one process and
// crash in another: the report's fixed text and file name go into static buffers, then the
// handlers go in for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
void PrepareFatalSignalReport(const QString& reportFile);
void CatchFatalSignals();

// The report a fatal signal left in reportFile, as a record; the file is removed. False when
// there is none.
bool TakePendingFatalReport(const QString& reportFile, TEurekaExceptionRecord& record);

// Where the editor keeps that report: next to its settings file.
QString FatalReportFileName();
