#pragma once

// Builds the exception record and its report text for an error that escaped the program's own
// handling. The text names the error, where it happened, the call stack, the program version and
// the system; it never holds document data beyond the error's own message.

#include "net/ExceptionRecord.h"

#include <QString>
#include <exception>

// For the exception in flight (inside a catch block or a terminate handler); a null pointer when
// there is none.
TEurekaExceptionRecord RecordForException(const std::exception_ptr& error);

// The report text from the record's message, type and address, with the current call stack.
QString BuildReportText(const TEurekaExceptionRecord& record);

// The lines the report starts with: program version and system. Computed once, also for the
// fatal-signal report, which cannot compute anything when it is written.
QString ReportHeader();
