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
    return path.lastIndexOf(u'/');
}

} // namespace

TvtnFileInfo::TvtnFileInfo()
    : FSubject(static_cast<IInterface*>(this))
{
}

TvtnFileInfo::~TvtnFileInfo()
{
    FSubject.DetachAll();
}

bool TvtnFileInfo::AppendDelimiterAtEOL() const
{
    return AppSettings().Bag().GetBool(SKeyAppendDelimiterAtEOL, false);
}

bool TvtnFileInfo::CanSaveInPlace() const
{
    return FileExt().compare(QStringLiteral(".xls"), Qt::CaseInsensitive) != 0;
}

QString TvtnFileInfo::FileExt() const
{
    const QString path = FileName();
    const qsizetype period = path.lastIndexOf(u'.');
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
    if (FDelimiter.exchange(value) != value)
        FSubject.Notify();
}

void TvtnFileInfo::SetFileName(const QString& value)
{
    {
        std::lock_guard lock(FFileNameLock);
        if (FFileName == value)
            return;
        FFileName = value;
    }
    const TvtnFileTypeList fileTypes;
    FDelimiter = fileTypes.DelimiterForExtension(FileExt());
    FSubject.Notify();
}

void TvtnFileInfo::SetFileTypeIndex(int value)
{
    {
        const TvtnFileTypeList fileTypes;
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
