#include "ui/crash/ExceptionReport.h"

#include "core/Errors.h"
#include "core/Utils.h"
#include "core/VersionInfo.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <boost/core/demangle.hpp>
#include <boost/stacktrace.hpp>
#include <dlfcn.h>
#include <new>
#include <typeinfo>

namespace {
QString ProgramVersionText()
{
    try {
        return TvtnVersionInfo(ModuleFileName()).GetValue(TvtnVersionKey::FileVersion);
    } catch (const EvtnError&) {
        // The report must be written even when the version block is damaged.
        return QStringLiteral("unknown");
    }
}
} // namespace

QString ReportHeader()
{
    return QStringLiteral("Application: Tabulon CSV\n"
                          "Version: %1\n"
                          "System: %2 (%3 %4, %5)\n"
                          "Qt: %6\n")
        .arg(ProgramVersionText(), QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
            QSysInfo::currentCpuArchitecture(), QString::fromLatin1(qVersion()));
}

TEurekaExceptionRecord RecordForException(const std::exception_ptr& error)
{
    TEurekaExceptionRecord record;
    // The nearest frame that called into the report code stands for the place of the error;
    // C++ exceptions do not keep the address they were thrown from.
    const boost::stacktrace::stacktrace here(1, 1);
    if (!here.empty())
        record.Address = reinterpret_cast<quintptr>(here[0].address());
    try {
        if (error)
            std::rethrow_exception(error);
        record.TypeName = QStringLiteral("(none)");
        record.Message = QStringLiteral("No exception is active.");
    } catch (const EvtnError& e) {
        record.IsBaseError = true;
        record.TypeName = QString::fromStdString(boost::core::demangle(typeid(e).name()));
        record.Message = e.Message();
    } catch (const std::bad_alloc& e) {
        // Its own text ("std::bad_alloc") tells the user nothing; the type stays in the report.
        record.TypeName = QString::fromStdString(boost::core::demangle(typeid(e).name()));
        record.Message = OutOfMemoryReason();
    } catch (const std::exception& e) {
        record.TypeName = QString::fromStdString(boost::core::demangle(typeid(e).name()));
        record.Message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        record.TypeName = QStringLiteral("(unknown type)");
    }
    record.ReportText = BuildReportText(record);
    return record;
}

QString BuildReportText(const TEurekaExceptionRecord& record)
{
    // Each frame with its module and offset, so that a report from a position-independent build
    // can be resolved later with addr2line even where no symbol name is known here.
    QString stack;
    int index = 0;
    for (const boost::stacktrace::frame& frame : boost::stacktrace::stacktrace()) {
        const auto address = reinterpret_cast<quintptr>(frame.address());
        QString where = QStringLiteral("0x%1").arg(address, 0, 16);
        Dl_info info = {};
        if (::dladdr(frame.address(), &info) != 0 && info.dli_fname)
            where = QStringLiteral("%1+0x%2")
                        .arg(QFile::decodeName(info.dli_fname))
                        .arg(address - reinterpret_cast<quintptr>(info.dli_fbase), 0, 16);
        const QString name = QString::fromStdString(frame.name());
        stack
            += QStringLiteral("%1# %2 (%3)\n").arg(index++, 2).arg(name.isEmpty() ? QStringLiteral("?") : name, where);
    }
    return ReportHeader()
        + QStringLiteral("Date: %1\n"
                         "Error type: %2\n"
                         "Message: %3\n"
                         "Address: %4\n"
                         "\n"
                         "Call stack:\n%5")
              .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate), record.TypeName, record.Message,
                  QStringLiteral("0x") + QStringLiteral("%1").arg(record.Address, 16, 16, QLatin1Char('0')).toUpper(),
                  stack);
}
