#pragma once

// TvtnCustomDataset: a cursor over records with named, typed fields, the shape in which the report
// engine reads its data. A derived class supplies the data through a small set of hooks (open,
// close, declare the fields, navigate, give a field's value); the base keeps the record buffers,
// the cursor flags (Bof, Eof), filtering and calculated fields.
//
// Design note. The base holds one buffer for the record the reader looks at and fills a second one
// while it moves, so a move that reaches the start or the end leaves the current record as it was.
// A buffer is laid out as its field data area (the fields in declaration order, each with a fixed
// width: a sized string n + 1 bytes zero-terminated, a stream-backed field 4 bytes naming one of the
// buffer's own memory streams, boolean 2, 16/32-bit integers, dates and times 4, floats, currency,
// decimals and date-times 8, other types 0), then the calculated fields (each a present flag byte
// and its data), with the record information (identity, bookmark data, bookmark flag) beside it.
// Before every move the base puts the derived cursor back on the current record's identity
// (GotoRecordID), so a cursor that ran past an end resumes from the record the reader saw.

#include "core/Errors.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TGXBlobStream;

enum class TvtnFieldType
{
    Unknown,
    String, // with a size: stored inline; without one: stream-backed
    Memo,
    Graphic,
    Boolean,
    SmallInt,
    Integer,
    Date,
    Time,
    Float,
    Currency,
    Bcd,
    DateTime,
    LargeInt, // not supported: no storage
    Blob, // not supported: no storage
};

enum class TvtnFieldKind
{
    Data,
    Calculated,
};

struct TvtnFieldDef
{
    QString Name;
    TvtnFieldType Type = TvtnFieldType::Unknown;
    int32_t Size = 0; // characters of a sized string
    TvtnFieldKind Kind = TvtnFieldKind::Data;
};

enum class TvtnGetMode
{
    Current,
    Next,
    Prior,
};

enum class TvtnGetResult
{
    Ok,
    Bof, // the start was reached
    Eof, // the end was reached
    Error, // no current record
};

enum class TvtnBookmarkFlag : uint8_t
{
    Current,
    Bof,
    Eof,
    Inserted,
};

// A data error of a dataset ("No Records").
class EvtnDatabaseError : public EvtnError
{
public:
    using EvtnError::EvtnError;
};

class TvtnCustomDataset
{
public:
    // Runs for each record a move fetches while filtering is on; clearing accept skips the record.
    using TFilterHandler = std::function<void(TvtnCustomDataset& dataset, bool& accept)>;
    // Computes the calculated fields of the record being fetched (through SetFieldValueByName).
    using TCalcFieldsHandler = std::function<void(TvtnCustomDataset& dataset)>;
    // Receives an error raised inside the filter handler.
    using TErrorHandler = std::function<void(const std::exception& error)>;

    TvtnCustomDataset();
    // A derived class closes the dataset in its own destructor: DoClose is its hook.
    virtual ~TvtnCustomDataset();
    TvtnCustomDataset(const TvtnCustomDataset&) = delete;
    TvtnCustomDataset& operator=(const TvtnCustomDataset&) = delete;

    // ---- Opening and closing ----
    void Open();
    void Close();
    bool Active() const { return FActive; }
    void SetActive(bool active);

    // ---- The cursor ----
    void First();
    void Last();
    void Next();
    void Prior();
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    bool IsEmpty() const { return !FActive || !FHasRecord; }
    int64_t RecordCount();
    // Fetches the current record again; raises EvtnDatabaseError "No Records" when there is none.
    void Resync();
    // The bookmark of the current record: the first GetBookmarkSize() bytes of its identity (empty
    // when the dataset has no bookmarks); GotoBookmark hands it to DoGotoBookmark and fetches the
    // record the cursor is then on.
    QByteArray Bookmark() const;
    void GotoBookmark(const QByteArray& bookmark);

    // A dataset that cannot be changed ignores every attempt to store a value.
    virtual bool CanModify() const { return false; }

    // ---- Fields (declared at every open) ----
    int FieldCount() const { return int(FFields.size()); }
    const TvtnFieldDef& FieldDef(int index) const { return FFields.at(size_t(index)).Def; }
    // Names in declaration order; -1 for an unknown name (names compare ignoring case).
    const QStringList& FieldNames() const { return FFieldNames; }
    int FieldIndex(const QString& name) const;
    // The value in the current record: QString for strings, QByteArray for stream-backed fields,
    // bool, int, double, QDate, QTime or QDateTime for the others. Null when the dataset is closed
    // or empty, for an unknown name, and for a calculated field that was not given a value.
    QVariant FieldValue(int index) const;
    QVariant FieldValue(const QString& name) const;
    // A stream over a stream-backed field of the current record. What is written to it goes back
    // into the record only for a calculated field being computed or a dataset that can be
    // modified. Raises EvtnDatabaseError for a field that is not stream-backed.
    std::unique_ptr<TGXBlobStream> CreateBlobStream(int index, QIODevice::OpenMode mode);
    // Stores a value: into a calculated field while the calculated fields are computed, into a data
    // field only when the dataset can be modified. Ignored otherwise.
    void SetFieldValueByName(const QString& name, const QVariant& value);

    // ---- Filtering and calculated fields ----
    void SetOnFilterRecord(TFilterHandler handler) { FOnFilterRecord = std::move(handler); }
    void SetOnCalcFields(TCalcFieldsHandler handler) { FOnCalcFields = std::move(handler); }
    void SetErrorHandler(TErrorHandler handler) { FOnError = std::move(handler); }
    bool Filtered() const { return FFiltered; }
    // Turning filtering on or off moves to the first record.
    void SetFiltered(bool filtered);

protected:
    // ---- Hooks ----
    // Prepares the data; false refuses the open.
    virtual bool DoOpen() = 0;
    virtual void DoClose() = 0;
    virtual void DoCreateFieldDefs(std::vector<TvtnFieldDef>& defs) = 0;
    virtual QVariant GetFieldValue(const TvtnFieldDef& field) = 0;
    virtual void SetFieldValue(const TvtnFieldDef& field, const QVariant& value) = 0;
    // Writes a stream-backed field of the current record into stream (which starts empty).
    virtual void GetBlobField(const TvtnFieldDef& field, QByteArray& stream) = 0;
    virtual void SetBlobField(const TvtnFieldDef& field, const QByteArray& stream) = 0;
    virtual int64_t AllocateRecordID() = 0;
    virtual void DisposeRecordID(int64_t id) = 0;
    virtual void GotoRecordID(int64_t id) = 0;
    virtual int GetBookmarkSize() = 0;
    // Puts the cursor before the first record (after the last one).
    virtual void DoFirst() = 0;
    virtual void DoLast() = 0;
    virtual TvtnGetResult Navigate(TvtnGetMode mode) = 0;
    virtual int64_t GetRecordCount() = 0;

    virtual void DoBeforeGetFieldValue() { }
    virtual void DoAfterGetFieldValue() { }
    virtual void DoBeforeSetFieldValue() { }
    virtual void DoAfterSetFieldValue() { }
    virtual void DoDeleteRecord() { }
    virtual void DoGotoBookmark(const QByteArray& bookmark) { (void)bookmark; }

private:
    struct TFieldSlot
    {
        TvtnFieldDef Def;
        int32_t Offset = 0; // into the buffer's data
        int32_t Width = 0; // bytes of the value (after the present flag of a calculated field)
        int32_t Stream = -1; // index of the buffer's stream for a stream-backed field
    };
    struct TRecordBuffer
    {
        std::vector<char> Data;
        std::vector<QByteArray> Streams;
        int64_t RecordID = 0;
        bool HasRecordID = false;
        QByteArray BookmarkData;
        TvtnBookmarkFlag BookmarkFlag = TvtnBookmarkFlag::Current;
    };

    static int32_t FieldWidth(const TvtnFieldDef& def);
    static bool IsStreamBacked(const TvtnFieldDef& def);
    void BindFields(const std::vector<TvtnFieldDef>& defs);
    void AllocateBuffer(TRecordBuffer& buffer) const;
    void FreeBuffer(TRecordBuffer& buffer);
    void CheckActive() const;

    // Fetches a record into buffer; raises "No Records" for a missing current record when checking.
    TvtnGetResult GetRecord(TRecordBuffer& buffer, TvtnGetMode mode, bool check);
    void FillBuffer(TRecordBuffer& buffer);
    bool AcceptRecord(TRecordBuffer& buffer);
    void UpdateCursorPos();
    void FetchFirst(TvtnGetMode mode);

    QVariant ReadValue(const TRecordBuffer& buffer, const TFieldSlot& slot) const;
    void WriteValue(TRecordBuffer& buffer, const TFieldSlot& slot, const QVariant& value) const;
    // The buffer that field reads and writes go to: the one being fetched while a filter or the
    // calculated fields run, else the current record.
    const TRecordBuffer* ReadBuffer() const;

    bool FActive = false;
    bool FHasRecord = false;
    bool FBof = true;
    bool FEof = true;
    bool FFiltered = false;
    int FBookmarkSize = 0;
    int32_t FDataSize = 0;
    int32_t FRecordSize = 0;
    int32_t FStreamCount = 0;
    std::vector<TFieldSlot> FFields;
    QStringList FFieldNames;
    TRecordBuffer FCurrent;
    TRecordBuffer FScratch;
    TRecordBuffer* FFetching = nullptr; // set while the filter or the calculated fields run
    bool FCalculating = false;

    TFilterHandler FOnFilterRecord;
    TCalcFieldsHandler FOnCalcFields;
    TErrorHandler FOnError;
};
