#pragma once

// The file information of one open document: its path, file type and delimiter, its state flags,
// and the quoting settings the writer needs (read from the settings at every call, so a change in
// the options applies to the next load or save of every open document). Every change notifies the
// observers of its subject, passing this object as an IInterface*.
//
// Shared as std::shared_ptr<IFileInfo> by the main window, the editor frame and running workers.
// The workers set IsLoading / IsSaving / Modified on their own threads, so the flags are atomics
// and the notifications of those setters run on the worker thread.

#include "core/Observer.h"
#include "csv/FileStatistics.h"
#include "csv/TextEncoding.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class IFileInfo : public virtual IInterface
{
public:
    virtual bool AppendDelimiterAtEOL() const = 0;
    virtual bool CanSaveInPlace() const = 0;
    virtual char Delimiter() const = 0;
    virtual QString FileExt() const = 0;
    virtual QString FileName() const = 0;
    virtual int FileTypeIndex() const = 0;
    virtual bool Modified() const = 0;
    virtual bool IsLoading() const = 0;
    virtual bool IsNew() const = 0;
    virtual bool IsSaving() const = 0;
    virtual std::string LineEnding() const = 0;
    virtual int QuoteChar() const = 0;
    virtual int QuoteWhen() const = 0;
    virtual QString DisplayName() const = 0;
    virtual void ApplyFileType() = 0;
    virtual void SetDelimiter(char value) = 0;
    virtual void SetFileName(const QString& value) = 0;
    virtual void SetFileTypeIndex(int value) = 0;
    virtual void SetModified(bool value) = 0;
    virtual void SetIsLoading(bool value) = 0;
    virtual void SetIsNew(bool value) = 0;
    virtual void SetIsSaving(bool value) = 0;

    // The encoding and byte-order mark of the document (set by the load; new documents: UTF-8).
    virtual TvtnTextFormat TextFormat() const = 0;
    virtual void SetTextFormat(const TvtnTextFormat& value) = 0;
    // An encoding chosen by the user for the next load (File > Reopen with Encoding); the load
    // uses it instead of detecting one, and clears it.
    virtual std::optional<TTextEncoding> ForcedEncoding() const = 0;
    virtual void SetForcedEncoding(std::optional<TTextEncoding> value) = 0;
    virtual TvtnFileStatistics Statistics() const = 0;
    virtual void SetStatistics(const TvtnFileStatistics& value) = 0;
    // The source file as the load (or the last save) found it.
    virtual TvtnSourceIdentity SourceIdentity() const = 0;
    virtual void SetSourceIdentity(const TvtnSourceIdentity& value) = 0;
    virtual bool KeepUnchangedRows() const = 0;
    // The line ending a save writes after the rows it formats: with unchanged rows kept, the one the
    // file has (its first), so that edited and new rows do not bring a second one into it;
    // otherwise, and for a file without one, LineEnding().
    std::string SaveLineEnding() const;
    // The document holds less than its file: the load failed before the end. Such a document is
    // never written over that file as if it were its content (CanSaveInPlace is false).
    virtual bool IsIncomplete() const = 0;
    virtual void SetIsIncomplete(bool value) = 0;
    // The document was read from a workbook: it is saved as delimited text under another name,
    // never over the workbook (CanSaveInPlace is false), whatever the workbook's name.
    virtual bool IsFromWorkbook() const = 0;
    virtual void SetIsFromWorkbook(bool value) = 0;
    // The file as this document last read or wrote it (path, size, time, inode); not Valid when
    // unknown. Another program's change shows as a difference from SourceIdentityOf(FileName()).
    virtual TvtnSourceIdentity DiskIdentity() const = 0;
    virtual void SetDiskIdentity(const TvtnSourceIdentity& value) = 0;

    virtual ISubject& Subject() = 0;
};

// Identity of the object behind an interface (the main window finds a document's tab by it).
class IObjectAccess : public virtual IInterface
{
public:
    virtual void* GetObject() = 0;
};

class TvtnFileInfo : public IFileInfo, public IObjectAccess, public std::enable_shared_from_this<TvtnFileInfo>
{
public:
    TvtnFileInfo();
    ~TvtnFileInfo() override;
    TvtnFileInfo(const TvtnFileInfo&) = delete;
    TvtnFileInfo& operator=(const TvtnFileInfo&) = delete;

    // "options.fileTypes.default.appendDelimiterAtEOL", default false.
    bool AppendDelimiterAtEOL() const override;
    // False for a ".xls" file (any letter case) and for a document read from a workbook: workbooks
    // are never written back in place; false for an incomplete document.
    bool CanSaveInPlace() const override;
    char Delimiter() const override { return FDelimiter.load(); }
    // The extension of FileName with its period: from the last period after the last '/'; empty
    // when there is none.
    QString FileExt() const override;
    QString FileName() const override;
    int FileTypeIndex() const override { return FFileTypeIndex.load(); }
    bool Modified() const override { return FModified.load(); }
    bool IsLoading() const override { return FIsLoading.load(); }
    bool IsNew() const override { return FIsNew.load(); }
    bool IsSaving() const override { return FIsSaving.load(); }
    // "options.fileTypes.default.lineEnding": 0 CR LF (default), 1 LF, 2 the first line ending the
    // load found (CR LF when there was none or the document is new).
    std::string LineEnding() const override;
    // "options.fileTypes.default.quoteCharacter", default 34.
    int QuoteChar() const override;
    // "options.fileTypes.default.quoteWhen", default 1.
    int QuoteWhen() const override;
    // The last path component, followed by "*" when modified.
    QString DisplayName() const override;

    // Delimiter := that of the type at FileTypeIndex in a fresh file-type list; notifies.
    // Raises EvtnArrayError when the list is empty.
    void ApplyFileType() override;
    void SetDelimiter(char value) override;
    // A new name takes the delimiter of the first type listing its extension (or the comma) and
    // notifies; the same name (exact comparison) does nothing.
    void SetFileName(const QString& value) override;
    // An index outside the fresh file-type list selects type 0; then ApplyFileType and one more
    // notification, even when nothing changed.
    void SetFileTypeIndex(int value) override;
    void SetModified(bool value) override;
    void SetIsLoading(bool value) override;
    void SetIsNew(bool value) override;
    void SetIsSaving(bool value) override;

    TvtnTextFormat TextFormat() const override;
    // Notifies when the format changes.
    void SetTextFormat(const TvtnTextFormat& value) override;
    std::optional<TTextEncoding> ForcedEncoding() const override;
    void SetForcedEncoding(std::optional<TTextEncoding> value) override;
    TvtnFileStatistics Statistics() const override;
    // Notifies.
    void SetStatistics(const TvtnFileStatistics& value) override;
    TvtnSourceIdentity SourceIdentity() const override;
    void SetSourceIdentity(const TvtnSourceIdentity& value) override;
    // "options.fileTypes.default.keepUnchangedRows", default false.
    bool KeepUnchangedRows() const override;
    bool IsIncomplete() const override { return FIsIncomplete.load(); }
    TvtnSourceIdentity DiskIdentity() const override;
    void SetDiskIdentity(const TvtnSourceIdentity& value) override;
    void SetIsIncomplete(bool value) override { FIsIncomplete = value; }
    bool IsFromWorkbook() const override { return FIsFromWorkbook.load(); }
    void SetIsFromWorkbook(bool value) override { FIsFromWorkbook = value; }

    ISubject& Subject() override { return FSubject; }

    void* GetObject() override { return this; }

private:
    void SetFlag(std::atomic<bool>& flag, bool value);

    mutable std::mutex FFileNameLock;
    QString FFileName; // guarded by FFileNameLock
    mutable std::mutex FSourceLock;
    TvtnTextFormat FTextFormat; // guarded by FSourceLock
    std::optional<TTextEncoding> FForcedEncoding; // guarded by FSourceLock
    TvtnFileStatistics FStatistics; // guarded by FSourceLock
    TvtnSourceIdentity FSourceIdentity; // guarded by FSourceLock
    TvtnSourceIdentity FDiskIdentity; // guarded by FSourceLock
    std::atomic<bool> FModified { false };
    std::atomic<bool> FIsLoading { false };
    std::atomic<bool> FIsNew { true };
    std::atomic<bool> FIsSaving { false };
    std::atomic<bool> FIsIncomplete { false };
    std::atomic<bool> FIsFromWorkbook { false };
    std::atomic<int> FFileTypeIndex { 0 };
    std::atomic<char> FDelimiter { 0 };
    TvtnSubject FSubject;
};
