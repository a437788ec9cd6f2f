/*
 * TvtnFileInfo keeps the state of one open file: its name, delimiter, file type, status flags,
 * text format, statistics and source identities, and reads its save options from the application
 * settings. The name is guarded by FFileNameLock and the source data by FSourceLock, while flags
 * and the delimiter change through atomic exchange. Setters tell observers through FSubject, most
 * only when the value really changes. Setting the name derives the delimiter from the extension,
 * and choosing a file type applies that type's delimiter.
 */
#include "csv/FileInfo.h"

#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"
#include "csv/FileType.h"

namespace {

// Only '/' separates folders here; a period in a folder name is not an extension.
qsizetype LastSeparator(const QString& path)
{
    // Gives -1 when the path has no '/', so callers that add 1 start at the first character.
    return path.lastIndexOf(u'/');
}

} // namespace

TvtnFileInfo::TvtnFileInfo()
    : FSubject(static_cast<IInterface*>(this))
{
}

TvtnFileInfo::~TvtnFileInfo()
{
    // Observers are detached while the object is destroyed.
    FSubject.DetachAll();
}

bool TvtnFileInfo::AppendDelimiterAtEOL() const
{
    return AppSettings().Bag().GetBool(SKeyAppendDelimiterAtEOL, false);
}

bool TvtnFileInfo::CanSaveInPlace() const
{
    // The extension test ignores case, so "Book.XLS" cannot be saved in place either.
    return !IsIncomplete() && !IsFromWorkbook() && FileExt().compare(QStringLiteral(".xls"), Qt::CaseInsensitive) != 0;
}

QString TvtnFileInfo::FileExt() const
{
    const QString path = FileName();
    const qsizetype period = path.lastIndexOf(u'.');
    // A period before the last '/' belongs to a folder: in "dir.v2/data" the period is at 3 and
    // the separator at 6, so the result is empty, while "data.csv" gives ".csv".
    if (period < 0 || period < LastSeparator(path))
        return {};
    return path.mid(period);
}

QString TvtnFileInfo::FileName() const
{
    std::lock_guard lock(FFileNameLock);
    return FFileName;
}

int TvtnFileInfo::QuoteChar() const
{
    return AppSettings().Bag().GetInteger(SKeyQuoteCharacter, DefaultQuoteCharacter);
}

int TvtnFileInfo::QuoteWhen() const
{
    return AppSettings().Bag().GetInteger(SKeyQuoteWhen, DefaultQuoteWhen);
}

QString TvtnFileInfo::DisplayName() const
{
    const QString path = FileName();
    // For "a/b/file.csv" the name is "file.csv", shown as "file.csv*" once modified.
    QString name = path.mid(LastSeparator(path) + 1);
    if (Modified())
        name += u'*';
    return name;
}

void TvtnFileInfo::ApplyFileType()
{
    const TvtnFileTypeList fileTypes;
    FDelimiter = fileTypes.Items(FileTypeIndex())->Delimiter;
    FSubject.Notify();
}

void TvtnFileInfo::SetDelimiter(char value)
{
    // exchange stores the value and returns the old one in a single step, so observers hear of
    // real changes only.
    if (FDelimiter.exchange(value) != value)
        FSubject.Notify();
}

void TvtnFileInfo::SetFileName(const QString& value)
{
    {
        std::lock_guard lock(FFileNameLock);
        // An unchanged name returns early and keeps any delimiter set since.
        if (FFileName == value)
            return;
        FFileName = value;
    }
    const TvtnFileTypeList fileTypes;
    // The lock scope has already closed, because FileExt() takes FFileNameLock itself; the
    // delimiter for the new extension replaces any earlier choice.
    FDelimiter = fileTypes.DelimiterForExtension(FileExt());
    FSubject.Notify();
}

void TvtnFileInfo::SetFileTypeIndex(int value)
{
    {
        const TvtnFileTypeList fileTypes;
        // An index out of range, such as -1 or Count(), falls back to the first file type.
        FFileTypeIndex = value < 0 || value >= fileTypes.Count() ? 0 : value;
    }
    ApplyFileType();
    FSubject.Notify();
}

void TvtnFileInfo::SetFlag(std::atomic<bool>& flag, bool value)
{
    if (flag.exchange(value) != value)
        FSubject.Notify();
}

void TvtnFileInfo::SetModified(bool value)
{
    SetFlag(FModified, value);
}

void TvtnFileInfo::SetIsLoading(bool value)
{
    SetFlag(FIsLoading, value);
}

void TvtnFileInfo::SetIsNew(bool value)
{
    SetFlag(FIsNew, value);
}

void TvtnFileInfo::SetIsSaving(bool value)
{
    SetFlag(FIsSaving, value);
}

std::string IFileInfo::SaveLineEnding() const
{
    if (KeepUnchangedRows()) {
        // Rows kept unchanged are saved with the file's own first line ending when one was
        // recorded; otherwise the setting decides.
        std::string own = Statistics().FirstLineEnding;
        if (!own.empty())
            return own;
    }
    return LineEnding();
}

std::string TvtnFileInfo::LineEnding() const
{
    // Setting 1 gives "\n", setting 2 gives the file's first line ending or "\r\n" when none was
    // recorded, and every other value gives "\r\n".
    switch (AppSettings().Bag().GetInteger(SKeyLineEnding, DefaultLineEnding)) {
    case 1:
        return "\n";
    case 2: {
        std::lock_guard lock(FSourceLock);
        if (!FStatistics.FirstLineEnding.empty())
            return FStatistics.FirstLineEnding;
        return "\r\n";
    }
    default:
        return "\r\n";
    }
}

TvtnTextFormat TvtnFileInfo::TextFormat() const
{
    std::lock_guard lock(FSourceLock);
    return FTextFormat;
}

void TvtnFileInfo::SetTextFormat(const TvtnTextFormat& value)
{
    {
        std::lock_guard lock(FSourceLock);
        if (FTextFormat == value)
            return;
        FTextFormat = value;
    }
    FSubject.Notify();
}

std::optional<TTextEncoding> TvtnFileInfo::ForcedEncoding() const
{
    std::lock_guard lock(FSourceLock);
    return FForcedEncoding;
}

void TvtnFileInfo::SetForcedEncoding(std::optional<TTextEncoding> value)
{
    std::lock_guard lock(FSourceLock);
    // Forced encoding and both identities change without notifying observers.
    FForcedEncoding = value;
}

TvtnFileStatistics TvtnFileInfo::Statistics() const
{
    std::lock_guard lock(FSourceLock);
    return FStatistics;
}

void TvtnFileInfo::SetStatistics(const TvtnFileStatistics& value)
{
    {
        std::lock_guard lock(FSourceLock);
        FStatistics = value;
    }
    // Statistics are not compared with the old ones, so every call notifies.
    FSubject.Notify();
}

TvtnSourceIdentity TvtnFileInfo::SourceIdentity() const
{
    std::lock_guard lock(FSourceLock);
    return FSourceIdentity;
}

TvtnSourceIdentity TvtnFileInfo::DiskIdentity() const
{
    std::lock_guard lock(FSourceLock);
    return FDiskIdentity;
}

void TvtnFileInfo::SetDiskIdentity(const TvtnSourceIdentity& value)
{
    std::lock_guard lock(FSourceLock);
    FDiskIdentity = value;
}

void TvtnFileInfo::SetSourceIdentity(const TvtnSourceIdentity& value)
{
    std::lock_guard lock(FSourceLock);
    FSourceIdentity = value;
}

bool TvtnFileInfo::KeepUnchangedRows() const
{
    return AppSettings().Bag().GetBool(SKeyKeepUnchangedRows, false);
}
