/*
 * Opens a delimited text file with its encoding settled. DetectTextSource reads at most
 * EncodingHeadLength bytes from the start of the file. It then either judges the format from those
 * bytes or applies a forced encoding, and records how many mark bytes to skip. OpenTextSource
 * hands the parser the file itself, starting past the mark, or for UTF-16 an in-memory UTF-8 image
 * built by ReadUtf16Image. The TvtnTextSource from detection is what both later calls take their
 * MarkLength and encoding from.
 */
#include "csv/TextSource.h"

#include "csv/BufferedStreamReader.h"
#include "csv/CsvParser.h"

#include <algorithm>

namespace {

std::string ReadBytes(TBufferedStreamReader& reader, int64_t offset, int64_t count)
{
    // Clamps count to the bytes left after offset and to no less than zero, so an offset at or
    // past the end gives an empty string; for example, a 10-byte file read at 8 for 5 bytes yields
    // 2.
    count = std::max<int64_t>(0, std::min(count, reader.Size() - offset));
    std::string bytes(static_cast<size_t>(count), '\0');
    reader.Seek(offset, 0);
    const int64_t read = reader.Read(bytes.data(), count);
    // A short read shrinks the string to what arrived, and a negative result empties it, so no
    // unread zero bytes are returned.
    bytes.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
    return bytes;
}

} // namespace

TvtnTextSource DetectTextSource(const QString& fileName, std::optional<TTextEncoding> forced)
{
    TBufferedStreamReader reader(fileName);
    const std::string head = ReadBytes(reader, 0, EncodingHeadLength);
    TvtnTextSource source;
    if (!forced) {
        size_t markLength = 0;
        // The flag passed here tells detection whether the head holds the whole file.
        source.Format = DetectTextFormat(head, static_cast<int64_t>(head.size()) >= reader.Size(), markLength);
        source.MarkLength = static_cast<int64_t>(markLength);
        // Set only when UTF-8 was inferred without a mark and bytes remain beyond the head.
        source.NeedsValidation = source.Format.Encoding == TTextEncoding::Utf8 && !source.Format.ByteOrderMark
            && static_cast<int64_t>(head.size()) < reader.Size();
        return source;
    }
    source.Format.Encoding = *forced;
    const std::string_view mark = ByteOrderMarkBytes(*forced);
    if (!mark.empty() && std::string_view(head).starts_with(mark)) {
        source.Format.ByteOrderMark = true;
        source.MarkLength = static_cast<int64_t>(mark.size());
    }
    return source;
}

std::string ReadUtf16Image(const QString& fileName, const TvtnTextSource& source, int64_t headLimit)
{
    TBufferedStreamReader reader(fileName);
    const int64_t available = reader.Size() - source.MarkLength;
    const bool partial = headLimit >= 0 && headLimit < available;
    int64_t count = partial ? headLimit : available;
    // Example: headLimit 65537 with more bytes available reads 65536, so the conversion never sees
    // half a code unit.
    count -= count % 2 != 0 && partial ? 1 : 0; // a cut never splits a code unit
    const std::string bytes = ReadBytes(reader, source.MarkLength, count);
    std::string image = Utf16ToUtf8(bytes, source.Format.Encoding == TTextEncoding::Utf16BE);
    if (partial) {
        // Keeps whole lines only; an image with no line feed is left as read.
        const size_t lastLineFeed = image.rfind('\n');
        if (lastLineFeed != std::string::npos)
            image.resize(lastLineFeed + 1);
    }
    return image;
}

void OpenTextSource(TvtnCsvParser& parser, const QString& fileName, const TvtnTextSource& source, int64_t headLimit)
{
    if (IsUtf16(source.Format.Encoding))
        parser.LoadFromString(ReadUtf16Image(fileName, source, headLimit));
    else
        parser.LoadFromFile(fileName, source.MarkLength);
}
