#pragma once

// Tells what a file is before it is loaded: a binary workbook, another compound document, or
// text; and for text, which of the candidate delimiters splits the first records into a stable
// number of columns. The editor frame and tabulon-cli combine the answer with the number of file
// types claiming the file's extension (see OpenDecision.h).

#include "csv/CharList.h"
#include "csv/TextSource.h"

#include <QString>
#include <optional>

// Texts shown by the file type chooser. "%s" stands for the file's extension with its period.
inline constexpr char SAmbiguousFileType[]
    = "More than one file type is associated to the file extension '%s'.  Select the appropriate file type or "
      "specify the delimiter character.";
inline constexpr char SUnknownDelimiter[]
    = "The delimiter character for this file is unknown.  Select the appropriate file type or specify the "
      "delimiter character.";

class TvtnFileTypeInspector
{
public:
    // Reads the quote character from the settings ("options.fileTypes.default.quoteCharacter").
    TvtnFileTypeInspector();
    explicit TvtnFileTypeInspector(char quoteChar);

    char QuoteChar() const { return FQuoteChar; }
    // One candidate per file type, in file-type order, so that candidate i is file type i.
    TvtnCharList& Candidates() { return FCandidates; }
    const TvtnCharList& Candidates() const { return FCandidates; }

    // An encoding the user chose; the text is then read in it instead of a detected one.
    void SetForcedEncoding(std::optional<TTextEncoding> value) { FForcedEncoding = value; }

    // Fills the results below. The delimiter is judged on the text after a byte-order mark (UTF-16
    // converted). Errors of the file layer (a file that cannot be opened or read)
    // propagate; nothing is caught here.
    void Inspect(const QString& fileName);

    const QString& FileName() const { return FFileName; }
    bool IsCompoundDocument() const { return FIsCompoundDocument; }
    bool IsExcelWorkbook() const { return FIsExcelWorkbook; }
    bool IsText() const { return FIsText; }
    bool DelimiterFound() const { return FDelimiterFound; }
    char Delimiter() const { return FDelimiter; }
    int BestIndex() const { return FBestIndex; }
    // The text's encoding and mark (meaningful when IsText).
    const TvtnTextFormat& TextFormat() const { return FTextSource.Format; }

    // Number of delimiters per record over the first ten records, or 0 when the records do not
    // agree (exposed for tests and diagnostics).
    int ColumnScore(const QString& fileName, char delimiter) const;
    int ColumnScore(const QString& fileName, const TvtnTextSource& source, char delimiter) const;

private:
    void Reset();
    void InspectSignatures(const QString& fileName);
    void DetectDelimiter(const QString& fileName);

    QString FFileName;
    char FQuoteChar;
    TvtnCharList FCandidates;
    bool FIsCompoundDocument = false;
    bool FIsExcelWorkbook = false;
    bool FIsText = false;
    bool FDelimiterFound = false;
    char FDelimiter = 0;
    int FBestIndex = 0;
    std::optional<TTextEncoding> FForcedEncoding;
    TvtnTextSource FTextSource;
};
