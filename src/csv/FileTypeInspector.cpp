#include "csv/FileTypeInspector.h"

#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "csv/BufferedStreamReader.h"
#include "csv/CsvParser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {
constexpr int MaxInspectedRecords = 10;
// Bytes of a UTF-16 file converted for inspection: plenty for ten records of any ordinary file.
constexpr int64_t Utf16InspectionBytes = int64_t(1) << 20;

// The compound file header signature at offset 0.
constexpr std::array<unsigned char, 8> CompoundSignature = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 };

// Both workbook tests look at the start of the first sector, right after the 512-byte header.
constexpr int FirstSectorOffset = 512;
// BIFF8 begin-of-file record of a workbook globals stream: type 0x0809, length 16, version 0x0600,
// substream type 5.
constexpr std::array<unsigned char, 8> BiffBofSignature = { 0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00 };
// The sub-header some writers put there instead: FD FF FF FF, one of a few type bytes, then 02.
constexpr std::array<unsigned char, 4> SubHeaderPrefix = { 0xFD, 0xFF, 0xFF, 0xFF };
constexpr std::array<unsigned char, 5> SubHeaderTypes = { 0x10, 0x22, 0x23, 0x28, 0x29 };
constexpr unsigned char SubHeaderSuffix = 0x02;
constexpr int SubHeaderLength = 6;

constexpr int HeadLength = FirstSectorOffset + static_cast<int>(BiffBofSignature.size());

template <size_t N> bool HasBytesAt(const std::string& head, size_t offset, const std::array<unsigned char, N>& bytes)
{
    return head.size() >= offset + N && std::memcmp(head.data() + offset, bytes.data(), N) == 0;
}

bool HasSubHeader(const std::string& head)
{
    if (head.size() < FirstSectorOffset + SubHeaderLength || !HasBytesAt(head, FirstSectorOffset, SubHeaderPrefix))
        return false;
    const auto type = static_cast<unsigned char>(head[FirstSectorOffset + 4]);
    const auto suffix = static_cast<unsigned char>(head[FirstSectorOffset + 5]);
    return std::find(SubHeaderTypes.begin(), SubHeaderTypes.end(), type) != SubHeaderTypes.end()
        && suffix == SubHeaderSuffix;
}

// The first bytes of the file, fewer when the file is shorter.
std::string ReadHead(const QString& fileName)
{
    TBufferedStreamReader reader(fileName, HeadLength);
    std::string head(HeadLength, '\0');
    const int64_t read = reader.Read(head.data(), HeadLength);
    head.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
    return head;
}

char QuoteCharFromSettings()
{
    const int code = AppSettings().Bag().GetInteger(SKeyQuoteCharacter, DefaultQuoteCharacter);
    return static_cast<char>(static_cast<unsigned char>(code));
}
} // namespace

TvtnFileTypeInspector::TvtnFileTypeInspector()
    : FQuoteChar(QuoteCharFromSettings())
{
}

TvtnFileTypeInspector::TvtnFileTypeInspector(char quoteChar)
    : FQuoteChar(quoteChar)
{
}

void TvtnFileTypeInspector::Reset()
{
    FIsCompoundDocument = false;
    FIsExcelWorkbook = false;
    FIsText = false;
    FDelimiterFound = false;
    FDelimiter = 0;
    FBestIndex = 0;
    FTextSource = {};
}

void TvtnFileTypeInspector::Inspect(const QString& fileName)
{
    Reset();
    FFileName = fileName;
    InspectSignatures(fileName);
    if (FIsCompoundDocument)
        return; // no delimiter detection for compound documents
    FIsText = true;
    FTextSource = DetectTextSource(fileName, FForcedEncoding);
    DetectDelimiter(fileName);
}

void TvtnFileTypeInspector::InspectSignatures(const QString& fileName)
{
    const std::string head = ReadHead(fileName);
    if (!HasBytesAt(head, 0, CompoundSignature))
        return;
    FIsCompoundDocument = true;
    FIsExcelWorkbook = HasBytesAt(head, FirstSectorOffset, BiffBofSignature) || HasSubHeader(head);
}

void TvtnFileTypeInspector::DetectDelimiter(const QString& fileName)
{
    int bestScore = 0;
    int positiveCount = 0;
    int firstPositive = -1;
    for (int i = 0; i < FCandidates.Count(); ++i) {
        const int score = ColumnScore(fileName, FTextSource, FCandidates.Item(i));
        if (score > bestScore) {
            bestScore = score;
            FBestIndex = i; // strictly greater: a tie keeps the earlier candidate
        }
        if (score > 0) {
            if (firstPositive < 0)
                firstPositive = i;
            ++positiveCount;
        }
    }
    // Only one candidate may give a stable structure; two file types sharing a delimiter therefore
    // never find it.
    if (positiveCount == 1) {
        FDelimiterFound = true;
        FDelimiter = FCandidates.Item(firstPositive);
    }
}

int TvtnFileTypeInspector::ColumnScore(const QString& fileName, char delimiter) const
{
    return ColumnScore(fileName, DetectTextSource(fileName, FForcedEncoding), delimiter);
}

int TvtnFileTypeInspector::ColumnScore(const QString& fileName, const TvtnTextSource& source, char delimiter) const
{
    TvtnCsvParser parser;
    parser.SetDelimiter(delimiter);
    parser.SetQuoteChar(FQuoteChar);
    OpenTextSource(parser, fileName, source, Utf16InspectionBytes);

    std::vector<std::string_view> values;
    int score = 0;
    int records = 0;
    // Empty lines count toward the ten records but do not change the score, so a leading empty
    // line leaves 0 as the score every later record is compared with.
    while (records < MaxInspectedRecords && parser.ReadRow(values)) {
        if (values.empty()) {
            ++records;
            continue;
        }
        const int previous = score;
        score = static_cast<int>(values.size()) - 1;
        if (records > 0 && score != previous)
            return 0;
        ++records;
    }
    return score;
}
