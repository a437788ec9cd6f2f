/*
 * Implements the detect command. It takes exactly one file name, starts the settings, runs the
 * same open inspection the editor uses for a new document, and prints the result as one JSON
 * object on one line. Option-like words are refused unless "--" came first.
 */
#include "cli/CliDetect.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"
#include "cli/CliSettings.h"
#include "cli/Json.h"
#include "csv/FileInfo.h"
#include "csv/OpenDecision.h"

#include <memory>
#include <new>
#include <optional>

namespace {
const char* DecisionName(TOpenDecision decision)
{
    switch (decision) {
    case TOpenDecision::Load:
        return "load";
    case TOpenDecision::AskAmbiguous:
        return "ask-ambiguous";
    case TOpenDecision::AskUnknown:
        return "ask-unknown";
    case TOpenDecision::Workbook:
        return "workbook";
    }
    // A value outside the four named cases still yields a JSON string, which is empty.
    return "";
}

int Code(char c)
{
    // Characters are printed as codes 0 to 255, so a delimiter byte 0xC8 prints as 200, not -56.
    return static_cast<unsigned char>(c);
}

void AppendJson(std::string& out, const TOpenInspection& result)
{
    out += "{\"isCompoundDocument\":";
    Json::AppendBool(out, result.IsCompoundDocument);
    out += ",\"isExcelWorkbook\":";
    Json::AppendBool(out, result.IsExcelWorkbook);
    out += ",\"isText\":";
    Json::AppendBool(out, result.IsText);
    out += ",\"delimiterFound\":";
    Json::AppendBool(out, result.DelimiterFound);
    out += ",\"delimiter\":";
    Json::AppendInteger(out, Code(result.Delimiter));
    out += ",\"bestIndex\":";
    Json::AppendInteger(out, result.BestIndex);
    out += ",\"countForExtension\":";
    Json::AppendInteger(out, result.CountForExtension);
    out += ",\"decision\":\"";
    out += DecisionName(result.Decision);
    out += "\",\"loadDelimiter\":";
    Json::AppendInteger(out, Code(result.LoadDelimiter));
    // The encoding and byteOrderMark fields appear only for text, so readers must treat them as
    // optional. The other fields always come in this fixed order.
    if (result.IsText) {
        out += ",\"encoding\":\"";
        out += EncodingName(result.TextFormat.Encoding).toStdString();
        out += "\",\"byteOrderMark\":";
        Json::AppendBool(out, result.TextFormat.ByteOrderMark);
    }
    out += "}\n";
}
} // namespace

int RunDetectCommand(TCliArguments& arguments, TCliOutput& output, const QString& settingsFile)
{
    std::optional<std::string> fileArgument;
    while (!arguments.AtEnd()) {
        // TakeOptionName is called only to name the offending option in the message.
        if (arguments.NextIsOption())
            throw ECliUsageError(
                QStringLiteral("unknown option %1 for detect").arg(QString::fromStdString(arguments.TakeOptionName())));
        if (arguments.AtEnd())
            break;
        // A second name is refused. After "--", a word such as "-x" counts as that one name.
        if (fileArgument)
            throw ECliUsageError(QStringLiteral("detect takes one file"));
        fileArgument = arguments.Take();
    }
    if (!fileArgument)
        throw ECliUsageError(QStringLiteral("detect needs a file"));

    StartSettings(settingsFile);
    const QString fileName = FileNameArgument(*fileArgument);
    CheckExistingFile(fileName);

    // As the main window opens a file into a new document.
    auto fileInfo = std::make_shared<TvtnFileInfo>();
    fileInfo->SetFileName(fileName);
    fileInfo->SetModified(false);
    fileInfo->SetIsNew(false);

    TOpenInspection inspection;
    try {
        inspection = DecideOpen(*fileInfo, false);
    } catch (const std::bad_alloc&) {
        throw EvtnError(OutOfMemoryMessage(fileName));
    }
    // The object is built in the output's buffer, and Flush then writes it out.
    AppendJson(output.Buffer(), inspection);
    output.Flush();
    return 0;
}
