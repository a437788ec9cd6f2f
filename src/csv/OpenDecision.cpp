#include "csv/OpenDecision.h"

#include "csv/FileInfo.h"
#include "csv/FileType.h"
#include "csv/FileTypeInspector.h"

namespace {
TOpenDecision DecideForText(bool delimiterFound, int countForExtension)
{
    if (countForExtension == 1)
        return TOpenDecision::Load; // the extension names the type; its delimiter is already set
    if (delimiterFound)
        return TOpenDecision::Load;
    return countForExtension == 0 ? TOpenDecision::AskUnknown : TOpenDecision::AskAmbiguous;
}
} // namespace

TOpenInspection DecideOpen(IFileInfo& fileInfo, bool openAs)
{
    TvtnFileTypeList fileTypes;
    TvtnFileTypeInspector inspector;

    TOpenInspection result;
    result.CountForExtension = fileTypes.CountForExtension(fileInfo.FileExt());
    for (int i = 0; i < fileTypes.Count(); ++i)
        inspector.Candidates().Add(fileTypes.Items(i)->Delimiter);
    inspector.SetForcedEncoding(fileInfo.ForcedEncoding());
    inspector.Inspect(fileInfo.FileName());

    result.IsCompoundDocument = inspector.IsCompoundDocument();
    result.IsExcelWorkbook = inspector.IsExcelWorkbook();
    result.IsText = inspector.IsText();
    result.DelimiterFound = inspector.DelimiterFound();
    result.Delimiter = inspector.Delimiter();
    result.BestIndex = inspector.BestIndex();
    result.TextFormat = inspector.TextFormat();

    // Takes the best type's delimiter; this is what stays when the chooser is cancelled.
    fileInfo.SetFileTypeIndex(inspector.BestIndex());

    if (openAs) {
        result.Decision = TOpenDecision::AskUnknown;
    } else if (result.IsText) {
        result.Decision = DecideForText(result.DelimiterFound, result.CountForExtension);
        // A single type for the extension keeps that type's delimiter even when the scores found
        // another one.
        if (result.Decision == TOpenDecision::Load && result.CountForExtension != 1)
            fileInfo.SetDelimiter(result.Delimiter);
    } else {
        // A compound document that is not a workbook is loaded as text all the same.
        result.Decision = result.IsExcelWorkbook ? TOpenDecision::Workbook : TOpenDecision::Load;
    }
    result.LoadDelimiter = fileInfo.Delimiter();
    return result;
}
