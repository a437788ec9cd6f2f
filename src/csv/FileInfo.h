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

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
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
    // False for a ".xls" file (any letter case): workbooks are never written back in place.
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
    std::string LineEnding() const override { return "\r\n"; }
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

    ISubject& Subject() override { return FSubject; }

    void* GetObject() override { return this; }

private:
    void SetFlag(std::atomic<bool>& flag, bool value);

    mutable std::mutex FFileNameLock;
    QString FFileName; // guarded by FFileNameLock
    std::atomic<bool> FModified { false };
    std::atomic<bool> FIsLoading { false };
    std::atomic<bool> FIsNew { true };
    std::atomic<bool> FIsSaving { false };
    std::atomic<int> FFileTypeIndex { 0 };
    std::atomic<char> FDelimiter { 0 };
    TvtnSubject FSubject;
};
