/*
 * Implements the convert command. It reads the options, applies them to the settings bag in
 * memory, inspects the input as the editor does, then loads it into a sheet through the load
 * worker and saves the sheet under the output name through the save worker. Each worker is started
 * while this thread spins a QEventLoop, which the worker's terminate callback quits. An error the
 * worker kept is raised afterwards as EvtnError. The order is fixed: the settings come before the
 * inspection, the inspection before the delimiter override, and the application object before
 * either worker starts.
 */
#include "cli/CliConvert.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"
#include "cli/CliSettings.h"
#include "core/AppSettings.h"
#include "core/SettingsKeys.h"
#include "csv/FileInfo.h"
#include "csv/OpenDecision.h"
#include "sheet/Sheet.h"
#include "workers/CsvLoadThread.h"
#include "workers/CsvSaveThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <charconv>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {
// The optionals tell "not given" apart from any value, so SetOnce can refuse repeats and only the
// options given override the settings. AppendDelimiter is a plain flag, so repeating it is
// allowed. Files keeps the names in command-line order.
struct TConvertOptions
{
    std::optional<char> Delimiter;
    std::optional<int> QuoteWhen;
    std::optional<char> Quote;
    bool AppendDelimiter = false;
    std::vector<std::string> Files;
};

template <class T> void SetOnce(std::optional<T>& target, T value, const std::string& optionName)
{
    // For example, "--quote-code 34 --quote-code=39" raises on the second occurrence.
    if (target)
        throw ECliUsageError(
            QStringLiteral("option %1 is given more than once").arg(QString::fromStdString(optionName)));
    target = value;
}

// Any integer: the writer treats numbers other than 0 to 3 as "never quote", as the settings do.
int ParseIntegerArgument(const std::string& text, const std::string& optionName)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // There is no digit-only test here, so "-1" is accepted as a number. A leading "+" and
    // anything out of int range are refused by from_chars.
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        throw ECliUsageError(QStringLiteral("option %1 takes a whole number, not \"%2\"")
                                 .arg(QString::fromStdString(optionName), QString::fromLocal8Bit(text)));
    return value;
}

TConvertOptions ReadConvertOptions(TCliArguments& arguments)
{
    TConvertOptions options;
    while (!arguments.AtEnd()) {
        if (!arguments.NextIsOption()) {
            // NextIsOption may have just consumed a trailing "--", leaving nothing to take.
            if (arguments.AtEnd())
                break;
            // Names and options may be mixed, so "convert in.csv out.csv --quote-when 1" is
            // accepted.
            options.Files.push_back(arguments.Take());
            continue;
        }
        const std::string name = arguments.TakeOptionName();
        if (name == "--delimiter-code") {
            SetOnce(options.Delimiter, ParseCodeArgument(arguments.TakeOptionValue(name), name), name);
        } else if (name == "--quote-code") {
            SetOnce(options.Quote, ParseCodeArgument(arguments.TakeOptionValue(name), name), name);
        } else if (name == "--quote-when") {
            SetOnce(options.QuoteWhen, ParseIntegerArgument(arguments.TakeOptionValue(name), name), name);
        } else if (name == "--append-delimiter") {
            arguments.RejectInlineValue(name);
            options.AppendDelimiter = true;
        } else {
            throw ECliUsageError(QStringLiteral("unknown option %1 for convert").arg(QString::fromStdString(name)));
        }
    }
    if (options.Files.size() != 2)
        throw ECliUsageError(QStringLiteral("convert needs an input file and an output file"));
    if (options.Files[0].empty() || options.Files[1].empty())
        throw ECliUsageError(QStringLiteral("convert needs non-empty file names"));
    return options;
}

// Runs a worker to its end while this thread serves its synchronised calls; raises its error.
void RunWorker(TvtnFileWorker& worker)
{
    QEventLoop loop;
    // The callback is in place before Start and quits the loop that exec runs below. The loop
    // lives until this function returns.
    worker.OnTerminate = [&loop](TvtnFileWorker&) { loop.quit(); };
    worker.Start();
    loop.exec();
    if (worker.Error() != nullptr)
        throw EvtnError(worker.Error()->Message());
}
} // namespace

int RunConvertCommand(TCliArguments& arguments, TCliOutput& output, const QString& settingsFile)
{
    const TConvertOptions options = ReadConvertOptions(arguments);
    const QString inputName = FileNameArgument(options.Files[0]);
    const QString outputName = FileNameArgument(options.Files[1]);

    // The options stand in for the settings for this run only; nothing is saved.
    TvtnPropertyBag& bag = StartSettings(settingsFile).Bag();
    if (options.Quote)
        bag.SetInteger(SKeyQuoteCharacter, static_cast<unsigned char>(*options.Quote));
    if (options.QuoteWhen)
        bag.SetInteger(SKeyQuoteWhen, *options.QuoteWhen);
    if (options.AppendDelimiter)
        bag.SetBool(SKeyAppendDelimiterAtEOL, true);

    // A missing input or a folder raises EFOpenError here, before any inspection runs.
    CheckExistingFile(inputName);
    auto fileInfo = std::make_shared<TvtnFileInfo>();
    fileInfo->SetFileName(inputName);
    fileInfo->SetModified(false);
    fileInfo->SetIsNew(false);
    // Where the editor would ask, this takes the chooser's Cancel path: the decided delimiter.
    TOpenInspection inspection;
    try {
        inspection = DecideOpen(*fileInfo, false);
    } catch (const std::bad_alloc&) {
        // Memory running out during the inspection becomes a message that names the file.
        throw EvtnError(OutOfMemoryMessage(inputName));
    }
    if (inspection.Decision == TOpenDecision::Workbook)
        throw EvtnError(QStringLiteral("Cannot convert file \"%1\". It is an Excel workbook, which only the editor "
                                       "reads.")
                            .arg(inputName));
    if (options.Delimiter)
        fileInfo->SetDelimiter(*options.Delimiter);

    // The workers make their synchronised calls to the thread that owns the sheet: this one,
    // which runs an event loop for them.
    std::unique_ptr<QCoreApplication> application;
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static.
    // The unique_ptr is declared before the sheet, so the application is destroyed last.
    static int argumentCount = 1;
    static char programName[] = "tabulon-cli";
    static char* argumentValues[] = { programName, nullptr };
    // An application that already exists is reused and left alone.
    if (QCoreApplication::instance() == nullptr)
        application = std::make_unique<QCoreApplication>(argumentCount, argumentValues);

    TSheet sheet;
    {
        // The loader sits in its own block, so it is destroyed before the save starts.
        TvtnCsvLoadThread loader;
        loader.SetFileInfo(fileInfo);
        loader.SetSheet(&sheet);
        RunWorker(loader);
    }

    // Save As under the new name; the document keeps its delimiter, which a new name would reset.
    const char delimiter = fileInfo->Delimiter();
    fileInfo->SetFileName(outputName);
    fileInfo->SetDelimiter(delimiter);
    {
        TvtnCsvSaveThread saver;
        saver.SetFileInfo(fileInfo);
        saver.SetSheet(&sheet);
        RunWorker(saver);
    }
    output.Flush();
    return 0;
}
