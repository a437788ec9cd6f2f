/*
 * Maps a record source's fields into fixed-layout byte buffers and moves a cursor over its
 * records. Opening binds the field definitions to offsets, allocates two buffers and fetches the
 * first record. Every move pulls the next acceptable record into FScratch through GetRecord, which
 * fills it from the GetFieldValue and GetBlobField hooks, runs the calculated-field and filter
 * callbacks, and then swaps it into FCurrent. While a callback runs, FFetching points at the
 * buffer being filled, so field reads and writes made from inside it go to that record and not to
 * the current one.
 */
#include "sheet/CustomDataset.h"

#include "sheet/GXBlobStream.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtDebug>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// memcpy lets a value of any type be written at any byte offset of the buffer, with no alignment
// requirement.
template <typename T> void Put(char* p, T value)
{
    std::memcpy(p, &value, sizeof(T));
}

template <typename T> T Get(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// The first `characters` characters of text as UTF-8, never more than `characters` bytes and
// never cut inside a character.
QByteArray TruncatedString(const QString& text, int32_t characters)
{
    // left() counts UTF-16 units, so the UTF-8 result can be longer; it is clamped to `characters`
    // bytes and backed off over continuation bytes (10xxxxxx). With "é" and characters = 1, the
    // bytes are C3 A9, the length is min(2, 1) = 1, and bytes[1] is a continuation byte, so the
    // result is empty.
    QByteArray bytes = text.left(characters).toUtf8();
    qsizetype length = std::min<qsizetype>(bytes.size(), characters);
    while (length > 0 && length < bytes.size() && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80)
        --length;
    bytes.truncate(length);
    return bytes;
}

// Stored in place of an invalid date or date-time, so that a null value survives the round trip
// through the buffer.
constexpr int32_t NullDate = std::numeric_limits<int32_t>::min();
constexpr int64_t NullDateTime = std::numeric_limits<int64_t>::min();

} // namespace

TvtnCustomDataset::TvtnCustomDataset() = default;

TvtnCustomDataset::~TvtnCustomDataset() = default;

// ---- Fields ----

bool TvtnCustomDataset::IsStreamBacked(const TvtnFieldDef& def)
{
    // A stream-backed field keeps its bytes in the buffer's Streams list; its slot in Data holds
    // only the int32 index of that stream.
    return (def.Type == TvtnFieldType::String && def.Size <= 0) || def.Type == TvtnFieldType::Memo
        || def.Type == TvtnFieldType::Graphic;
}

int32_t TvtnCustomDataset::FieldWidth(const TvtnFieldDef& def)
{
    if (IsStreamBacked(def))
        return 4;
    switch (def.Type) {
    case TvtnFieldType::String:
        // One byte more than Size: WriteValue copies at most Size bytes into a zero-filled slot,
        // so a zero byte always ends the text.
        return def.Size + 1;
    case TvtnFieldType::Boolean:
        // A Boolean is stored as an int16: -1 for true, 0 for false.
        return 2;
    case TvtnFieldType::SmallInt:
    case TvtnFieldType::Integer:
    case TvtnFieldType::Date:
    case TvtnFieldType::Time:
        return 4;
    case TvtnFieldType::Float:
    case TvtnFieldType::Currency:
    case TvtnFieldType::Bcd:
    case TvtnFieldType::DateTime:
        return 8;
    default:
        // Any other type gets no room in the buffer, and WriteValue stores nothing for it.
        return 0;
    }
}

void TvtnCustomDataset::BindFields(const std::vector<TvtnFieldDef>& defs)
{
    // The fields keep their declaration order; in the buffer the data fields come first and the
    // calculated fields follow, each behind its present flag.
    FFields.assign(defs.size(), TFieldSlot());
    FFieldNames.clear();
    int32_t offset = 0;
    int32_t streams = 0;
    for (const bool calculated : { false, true }) {
        for (size_t i = 0; i < defs.size(); ++i) {
            if ((defs[i].Kind == TvtnFieldKind::Calculated) != calculated)
                continue;
            TFieldSlot& slot = FFields[i];
            slot.Def = defs[i];
            slot.Offset = offset;
            slot.Width = FieldWidth(defs[i]);
            if (IsStreamBacked(defs[i]))
                slot.Stream = streams++;
            // Each calculated field takes one extra byte in front of its value: the flag that says
            // whether a value was computed.
            offset += slot.Width + (calculated ? 1 : 0);
        }
        // FDataSize ends after the first pass, so FillBuffer can clear every calculated field with
        // one fill from there to the end.
        if (!calculated)
            FDataSize = offset;
    }
    FRecordSize = offset;
    FStreamCount = streams;
    for (const TvtnFieldDef& def : defs)
        FFieldNames.append(def.Name);
}

int TvtnCustomDataset::FieldIndex(const QString& name) const
{
    // Case-insensitive; the first match wins, and -1 means no field has the name.
    for (int i = 0; i < FieldCount(); ++i) {
        if (FFields[size_t(i)].Def.Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// ---- Buffers ----

void TvtnCustomDataset::AllocateBuffer(TRecordBuffer& buffer) const
{
    // The data starts zeroed, so each calculated flag is 0 and every calculated field reads as
    // null until a value is set.
    buffer.Data.assign(size_t(FRecordSize), 0);
    buffer.Streams.assign(size_t(FStreamCount), QByteArray());
    for (const TFieldSlot& slot : FFields) {
        if (slot.Stream >= 0) {
            // A calculated field's stream index sits after its flag byte, which is where ReadValue
            // looks for it.
            const int32_t at = slot.Offset + (slot.Def.Kind == TvtnFieldKind::Calculated ? 1 : 0);
            Put<int32_t>(buffer.Data.data() + at, slot.Stream);
        }
    }
    buffer.RecordID = 0;
    buffer.HasRecordID = false;
    buffer.BookmarkData.clear();
    buffer.BookmarkFlag = TvtnBookmarkFlag::Current;
}

void TvtnCustomDataset::FreeBuffer(TRecordBuffer& buffer)
{
    // The record ID is given back to the source before the buffer is reset to the empty default
    // state.
    if (buffer.HasRecordID)
        DisposeRecordID(buffer.RecordID);
    buffer = TRecordBuffer();
}

void TvtnCustomDataset::WriteValue(TRecordBuffer& buffer, const TFieldSlot& slot, const QVariant& value) const
{
    char* p = buffer.Data.data() + slot.Offset;
    // Writing a calculated field marks it as present, then moves past the flag to the value.
    if (slot.Def.Kind == TvtnFieldKind::Calculated)
        *p++ = 1;
    if (slot.Stream >= 0) {
        // The slot keeps its stream index; only the stream's bytes are replaced.
        buffer.Streams[size_t(slot.Stream)] = value.toByteArray();
        return;
    }
    switch (slot.Def.Type) {
    case TvtnFieldType::String: {
        const QByteArray bytes = TruncatedString(value.toString(), slot.Def.Size);
        // The whole slot is zeroed first, so no bytes of a longer earlier value remain after the
        // new text.
        std::memset(p, 0, size_t(slot.Width));
        std::memcpy(p, bytes.constData(), size_t(bytes.size()));
        break;
    }
    case TvtnFieldType::Boolean:
        Put<int16_t>(p, value.toBool() ? int16_t(-1) : int16_t(0));
        break;
    case TvtnFieldType::SmallInt:
    case TvtnFieldType::Integer:
        Put<int32_t>(p, value.toInt());
        break;
    case TvtnFieldType::Date: {
        const QDate date = value.toDate();
        Put<int32_t>(p, date.isValid() ? int32_t(date.toJulianDay()) : NullDate);
        break;
    }
    case TvtnFieldType::Time: {
        const QTime time = value.toTime();
        Put<int32_t>(p, time.isValid() ? time.msecsSinceStartOfDay() : -1);
        break;
    }
    case TvtnFieldType::Float:
    case TvtnFieldType::Currency:
    case TvtnFieldType::Bcd:
        Put<double>(p, value.toDouble());
        break;
    case TvtnFieldType::DateTime: {
        const QDateTime dateTime = value.toDateTime();
        Put<int64_t>(p, dateTime.isValid() ? dateTime.toMSecsSinceEpoch() : NullDateTime);
        break;
    }
    default:
        break;
    }
}

QVariant TvtnCustomDataset::ReadValue(const TRecordBuffer& buffer, const TFieldSlot& slot) const
{
    const char* p = buffer.Data.data() + slot.Offset;
    // A zero flag means the calculated field was never set: null. A nonzero flag is skipped by the
    // increment, and the read goes on at the value.
    if (slot.Def.Kind == TvtnFieldKind::Calculated && *p++ == 0)
        return QVariant();
    if (slot.Stream >= 0) {
        // Through a blob stream, as every reader of a stream-backed field does.
        TGXBlobStream stream(
            const_cast<QByteArray*>(&buffer.Streams[size_t(Get<int32_t>(p))]), QIODevice::ReadOnly, false);
        return QVariant(stream.readAll());
    }
    switch (slot.Def.Type) {
    case TvtnFieldType::String:
        // strnlen stops at the first zero byte or at the slot's width, whichever comes first.
        return QVariant(QString::fromUtf8(p, qsizetype(::strnlen(p, size_t(slot.Width)))));
    case TvtnFieldType::Boolean:
        return QVariant(Get<int16_t>(p) != 0);
    case TvtnFieldType::SmallInt:
    case TvtnFieldType::Integer:
        return QVariant(Get<int32_t>(p));
    case TvtnFieldType::Date: {
        const int32_t day = Get<int32_t>(p);
        return QVariant(day == NullDate ? QDate() : QDate::fromJulianDay(day));
    }
    case TvtnFieldType::Time: {
        const int32_t ms = Get<int32_t>(p);
        return QVariant(ms < 0 ? QTime() : QTime::fromMSecsSinceStartOfDay(ms));
    }
    case TvtnFieldType::Float:
    case TvtnFieldType::Currency:
    case TvtnFieldType::Bcd:
        return QVariant(Get<double>(p));
    case TvtnFieldType::DateTime: {
        const int64_t ms = Get<int64_t>(p);
        return QVariant(ms == NullDateTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms));
    }
    default:
        return QVariant();
    }
}

const TvtnCustomDataset::TRecordBuffer* TvtnCustomDataset::ReadBuffer() const
{
    // While a record is being fetched (calculated fields or filter), reads see that record;
    // otherwise they see the current record, or nothing.
    if (FFetching)
        return FFetching;
    return FHasRecord ? &FCurrent : nullptr;
}

QVariant TvtnCustomDataset::FieldValue(int index) const
{
    // A null QVariant for a closed dataset, an index out of range (such as -1 from an unknown
    // name) or a dataset with no current record.
    if (!FActive || index < 0 || index >= FieldCount())
        return QVariant();
    const TRecordBuffer* buffer = ReadBuffer();
    if (!buffer)
        return QVariant();
    return ReadValue(*buffer, FFields[size_t(index)]);
}

QVariant TvtnCustomDataset::FieldValue(const QString& name) const
{
    return FieldValue(FieldIndex(name));
}

std::unique_ptr<TGXBlobStream> TvtnCustomDataset::CreateBlobStream(int index, QIODevice::OpenMode mode)
{
    if (index < 0 || index >= FieldCount() || FFields[size_t(index)].Stream < 0)
        throw EvtnDatabaseError(
            QStringLiteral("Field '%1' is not a stream field")
                .arg(index >= 0 && index < FieldCount() ? FFields[size_t(index)].Def.Name : QString::number(index)));
    const TFieldSlot& slot = FFields[size_t(index)];
    // The stream pointer is null when no record is being fetched and the dataset has no current
    // record.
    TRecordBuffer* buffer = FFetching ? FFetching : (FActive && FHasRecord ? &FCurrent : nullptr);
    QByteArray* stream = buffer ? &buffer->Streams[size_t(slot.Stream)] : nullptr;
    // A calculated field writes back only from inside the calculated-fields callback; a data field
    // writes back when the source allows changes.
    const bool writeBack
        = slot.Def.Kind == TvtnFieldKind::Calculated ? (FCalculating && FFetching != nullptr) : CanModify();
    return std::make_unique<TGXBlobStream>(stream, mode, writeBack);
}

void TvtnCustomDataset::SetFieldValueByName(const QString& name, const QVariant& value)
{
    const int index = FieldIndex(name);
    if (!FActive || index < 0)
        return;
    const TFieldSlot& slot = FFields[size_t(index)];
    // Calculated fields accept values only into the record being filled during the
    // calculated-fields callback; otherwise the call is ignored.
    if (slot.Def.Kind == TvtnFieldKind::Calculated) {
        if (FCalculating && FFetching)
            WriteValue(*FFetching, slot, value);
        return;
    }
    // Data fields change only on a current record of a modifiable source, and never from inside a
    // fetch.
    if (!CanModify() || !FHasRecord || FFetching)
        return;
    DoBeforeSetFieldValue();
    // The buffer is updated first, so that a stream field hands the source the bytes just stored.
    WriteValue(FCurrent, slot, value);
    if (slot.Stream >= 0)
        SetBlobField(slot.Def, FCurrent.Streams[size_t(slot.Stream)]);
    else
        SetFieldValue(slot.Def, value);
    DoAfterSetFieldValue();
}

// ---- Opening and closing ----

void TvtnCustomDataset::Open()
{
    if (FActive)
        return;
    // A false answer from DoOpen leaves the dataset closed, with nothing bound.
    if (!DoOpen())
        return;
    try {
        FBookmarkSize = GetBookmarkSize();
        std::vector<TvtnFieldDef> defs;
        DoCreateFieldDefs(defs);
        BindFields(defs);
        AllocateBuffer(FCurrent);
        AllocateBuffer(FScratch);
        // Set before First, because First calls CheckActive.
        FActive = true;
        First();
    } catch (...) {
        // Any failure while binding or fetching the first record undoes the open entirely and
        // closes the source again, then passes the error on.
        FActive = false;
        FHasRecord = false;
        FCurrent = TRecordBuffer();
        FScratch = TRecordBuffer();
        FFields.clear();
        FFieldNames.clear();
        DoClose();
        throw;
    }
}

void TvtnCustomDataset::Close()
{
    if (!FActive)
        return;
    // The buffers give their record IDs back before the source is closed.
    FreeBuffer(FCurrent);
    FreeBuffer(FScratch);
    FHasRecord = false;
    FBof = true;
    FEof = true;
    FFields.clear();
    FFieldNames.clear();
    try {
        DoClose();
    } catch (...) {
        // A DoClose that throws still leaves the dataset closed.
        FActive = false;
        throw;
    }
    FActive = false;
}

void TvtnCustomDataset::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TvtnCustomDataset::CheckActive() const
{
    if (!FActive)
        throw EvtnDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// ---- Fetching ----

void TvtnCustomDataset::FillBuffer(TRecordBuffer& buffer)
{
    if (buffer.HasRecordID)
        DisposeRecordID(buffer.RecordID);
    buffer.RecordID = AllocateRecordID();
    buffer.HasRecordID = true;
    buffer.BookmarkFlag = TvtnBookmarkFlag::Current;
    buffer.BookmarkData.clear();
    // The bookmark is the record ID's bytes, padded with zeros or cut down to FBookmarkSize bytes;
    // with FBookmarkSize = 4, it is the first 4 bytes of the 8-byte ID.
    if (FBookmarkSize > 0) {
        const int64_t id = buffer.RecordID;
        buffer.BookmarkData = QByteArray(reinterpret_cast<const char*>(&id), qsizetype(sizeof(id)))
                                  .leftJustified(FBookmarkSize, '\0', true);
    }

    DoBeforeGetFieldValue();
    for (const TFieldSlot& slot : FFields) {
        // Only data fields come from the source; calculated fields are filled below.
        if (slot.Def.Kind != TvtnFieldKind::Data)
            continue;
        if (slot.Stream >= 0) {
            QByteArray& stream = buffer.Streams[size_t(slot.Stream)];
            stream.clear();
            GetBlobField(slot.Def, stream);
        } else {
            WriteValue(buffer, slot, GetFieldValue(slot.Def));
        }
    }
    DoAfterGetFieldValue();

    // Calculated fields: cleared, then computed again for this record.
    std::fill(buffer.Data.begin() + FDataSize, buffer.Data.end(), char(0));
    for (const TFieldSlot& slot : FFields) {
        if (slot.Def.Kind == TvtnFieldKind::Calculated && slot.Stream >= 0) {
            buffer.Streams[size_t(slot.Stream)].clear();
            Put<int32_t>(buffer.Data.data() + slot.Offset + 1, slot.Stream);
        }
    }
    if (FOnCalcFields) {
        // FFetching directs FieldValue and SetFieldValueByName to this buffer while the callback
        // runs; both flags are cleared again even if it throws.
        FFetching = &buffer;
        FCalculating = true;
        try {
            FOnCalcFields(*this);
        } catch (...) {
            FFetching = nullptr;
            FCalculating = false;
            throw;
        }
        FFetching = nullptr;
        FCalculating = false;
    }
}

bool TvtnCustomDataset::AcceptRecord(TRecordBuffer& buffer)
{
    bool accept = true;
    FFetching = &buffer;
    try {
        FOnFilterRecord(*this, accept);
    } catch (const std::exception& error) {
        // The answer so far stands; the error goes to whoever handles the program's errors.
        if (FOnError)
            FOnError(error);
        else
            qWarning("Error in a dataset filter: %s", error.what());
    }
    FFetching = nullptr;
    return accept;
}

TvtnGetResult TvtnCustomDataset::GetRecord(TRecordBuffer& buffer, TvtnGetMode mode, bool check)
{
    TvtnGetResult result;
    for (;;) {
        result = Navigate(mode);
        if (result != TvtnGetResult::Ok)
            break;
        FillBuffer(buffer);
        // Filtering applies only when it is switched on and a filter callback is set; a rejected
        // record makes the loop fetch again in the same direction.
        if (!FFiltered || !FOnFilterRecord || AcceptRecord(buffer))
            break;
        // A rejected record: keep going the same way; the current record has nowhere to go.
        if (mode == TvtnGetMode::Current) {
            result = TvtnGetResult::Error;
            break;
        }
    }
    // Only an Error result raises with check; any other result that is not Ok is returned as it
    // is.
    if (result == TvtnGetResult::Error && check)
        throw EvtnDatabaseError(QStringLiteral("No Records"));
    return result;
}

void TvtnCustomDataset::UpdateCursorPos()
{
    // Moves the source back to the current record, so that a relative move starts from it and not
    // from where the last fetch left the source.
    if (FHasRecord && FCurrent.HasRecordID)
        GotoRecordID(FCurrent.RecordID);
}

// ---- The cursor ----

void TvtnCustomDataset::First()
{
    CheckActive();
    DoFirst();
    // The record is fetched into FScratch and swapped in only on success, so a failed fetch never
    // overwrites FCurrent.
    if (GetRecord(FScratch, TvtnGetMode::Next, false) == TvtnGetResult::Ok) {
        std::swap(FCurrent, FScratch);
        FHasRecord = true;
        FEof = false;
    } else {
        FHasRecord = false;
        FEof = true;
    }
    // FBof is set whether or not a record was found.
    FBof = true;
}

void TvtnCustomDataset::Last()
{
    CheckActive();
    DoLast();
    if (GetRecord(FScratch, TvtnGetMode::Prior, false) == TvtnGetResult::Ok) {
        std::swap(FCurrent, FScratch);
        FHasRecord = true;
        FBof = false;
    } else {
        FHasRecord = false;
        FBof = true;
    }
    FEof = true;
}

void TvtnCustomDataset::Next()
{
    CheckActive();
    // With no current record there is nothing to move from.
    if (!FHasRecord) {
        FEof = true;
        return;
    }
    UpdateCursorPos();
    if (GetRecord(FScratch, TvtnGetMode::Next, false) == TvtnGetResult::Ok) {
        std::swap(FCurrent, FScratch);
        FBof = false;
        FEof = false;
    } else {
        // No next record: the current record stays and only FEof is set.
        FEof = true;
    }
}

void TvtnCustomDataset::Prior()
{
    CheckActive();
    if (!FHasRecord) {
        FBof = true;
        return;
    }
    UpdateCursorPos();
    if (GetRecord(FScratch, TvtnGetMode::Prior, false) == TvtnGetResult::Ok) {
        std::swap(FCurrent, FScratch);
        FBof = false;
        FEof = false;
    } else {
        FBof = true;
    }
}

void TvtnCustomDataset::Resync()
{
    CheckActive();
    UpdateCursorPos();
    // Throws "No Records" when the current record can no longer be fetched, and FCurrent is then
    // kept.
    GetRecord(FScratch, TvtnGetMode::Current, true);
    std::swap(FCurrent, FScratch);
    FHasRecord = true;
}

int64_t TvtnCustomDataset::RecordCount()
{
    // A closed dataset counts 0 records.
    return FActive ? GetRecordCount() : 0;
}

QByteArray TvtnCustomDataset::Bookmark() const
{
    if (!FActive || !FHasRecord || FBookmarkSize <= 0)
        return QByteArray();
    return FCurrent.BookmarkData;
}

void TvtnCustomDataset::GotoBookmark(const QByteArray& bookmark)
{
    CheckActive();
    // An empty bookmark, or a source without bookmarks, leaves the cursor where it is.
    if (bookmark.isEmpty() || FBookmarkSize <= 0)
        return;
    DoGotoBookmark(bookmark);
    GetRecord(FScratch, TvtnGetMode::Current, true);
    std::swap(FCurrent, FScratch);
    FHasRecord = true;
    FBof = false;
    FEof = false;
}

void TvtnCustomDataset::SetFiltered(bool filtered)
{
    FFiltered = filtered;
    // Changing the filter on an open dataset starts over from the first record that passes it.
    if (FActive)
        First();
}
