/*
 * Copies a field stream into a memory buffer, and writes the buffer back into the field on close
 * or destruction, only if something was written.
 */
#include "sheet/GXBlobStream.h"

TGXBlobStream::TGXBlobStream(QByteArray* fieldStream, QIODevice::OpenMode mode, bool writeBack)
    : FFieldStream(fieldStream)
    , FWriteBack(writeBack)
{
    if (FFieldStream && mode != QIODevice::WriteOnly)
        setData(*FFieldStream);
    open(mode);
}

TGXBlobStream::~TGXBlobStream()
{
    CopyBack();
}

void TGXBlobStream::close()
{
    CopyBack();
    QBuffer::close();
}

qint64 TGXBlobStream::writeData(const char* data, qint64 length)
{
    FModified = true;
    return QBuffer::writeData(data, length);
}

void TGXBlobStream::CopyBack()
{
    if (FModified && FWriteBack && FFieldStream)
        *FFieldStream = data();
    // Cleared so that a close followed by destruction copies back only once.
    FModified = false;
}
