#pragma once

// TGXBlobStream: the memory stream a dataset hands out for a stream-backed field (memo, graphic,
// string without a size) of its current record. It works on a copy: opened for anything but
// write-only it starts with the field's content, and only when something was written to it does
// closing it (or destroying it) copy its content back into the record's stream. Reading a field
// therefore never changes the record.
//
// The stream refers to the record buffer it was made for; it must not outlive that buffer
// (destroy it before moving the dataset's cursor).

#include <QBuffer>
#include <QByteArray>

class TGXBlobStream : public QBuffer
{
public:
    // fieldStream: the record's stream for the field, or null for a record that has none (then
    // the stream starts empty). Without writeBack, what is written to the stream goes nowhere.
    TGXBlobStream(QByteArray* fieldStream, QIODevice::OpenMode mode, bool writeBack = true);
    ~TGXBlobStream() override;

    bool IsModified() const { return FModified; }
    void close() override;

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    void CopyBack();

    QByteArray* FFieldStream;
    bool FWriteBack;
    bool FModified = false;
};
