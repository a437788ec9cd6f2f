#pragma once

// Text encodings of documents. In memory a document's cell text is UTF-8 for the Unicode
// encodings (UTF-16 files are converted at load and back at save) and the file's own bytes for the
// single-byte encodings, which are only decoded for display and encoded again after an edit, so
// bytes the user does not touch never change.
//
// Windows-1252 uses a table of our own: its five undefined bytes (0x81 0x8D 0x8F 0x90 0x9D) map to
// the C1 controls of the same value, so every byte value decodes and encodes back to itself.
//
// UTF-16 conversion is lossless where it can be: an unpaired surrogate becomes the three-byte
// generalized UTF-8 form of its code unit (as WTF-8 does) and converts back to the same code unit;
// an odd trailing byte becomes U+FFFD. (Two such forms written side by side, high then low, go
// back as the pair they then make.)

#include <QString>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class TTextEncoding : uint8_t
{
    Utf8,
    Utf16LE,
    Utf16BE,
    Latin1,
    Windows1252,
};

struct TvtnTextFormat
{
    TTextEncoding Encoding = TTextEncoding::Utf8;
    bool ByteOrderMark = false;

    bool operator==(const TvtnTextFormat&) const = default;
};

// The encodings a document can be opened or saved in, in menu order.
std::span<const TTextEncoding> AvailableEncodings();
// "UTF-8", "UTF-16 LE", "UTF-16 BE", "ISO-8859-1", "Windows-1252".
QString EncodingName(TTextEncoding encoding);
// The encoding's name, followed by " with BOM" when the format has a byte-order mark.
QString TextFormatName(const TvtnTextFormat& format);

// Latin-1 and Windows-1252: the store holds the file's bytes.
bool IsSingleByte(TTextEncoding encoding);
bool IsUtf16(TTextEncoding encoding);
// Cell text in memory is UTF-8 (UTF-8 and UTF-16 documents).
bool IsUnicode(TTextEncoding encoding);
// In a Unicode document the codes 128 to 255 are bytes of longer characters, never characters of
// their own: a delimiter or quote with such a code would split characters when read and corrupt
// them when written. The message that says so, or empty when both codes can be used.
QString SeparatorCodeProblem(TTextEncoding encoding, char delimiter, char quote);

// Recognizes a byte-order mark at the start of head: EF BB BF (UTF-8), FF FE (UTF-16 LE), FE FF
// (UTF-16 BE). Sets format (encoding and ByteOrderMark = true) and returns the mark's length; 0
// when there is none, format unchanged.
size_t DetectByteOrderMark(std::string_view head, TvtnTextFormat& format);
// The mark written for an encoding; empty for the single-byte encodings.
std::string_view ByteOrderMarkBytes(TTextEncoding encoding);

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
// allowTruncatedEnd accepts a sequence cut short by the end of bytes (a file head read in part).
bool IsValidUtf8(std::string_view bytes, bool allowTruncatedEnd = false);
// Lets tests compare the AVX2 check of IsValidUtf8 with the byte-by-byte one (true: use AVX2
// where the processor has it).
void SetAvx2Utf8Allowed(bool value);
// Whether every byte is below 0x80; reads eight bytes at a time.
bool IsAscii(std::string_view bytes);
// The offset of the first byte >= 0x80, or bytes.size() when there is none; eight bytes at a time.
size_t FirstNonAscii(std::string_view bytes);

// Decodes text as it is held in memory for a document of the encoding (UTF-8 for the Unicode
// encodings, the file's bytes for the single-byte ones). In a UTF-8 document, text that is not
// valid UTF-8 reads as Latin-1, so each byte stays visible; in a UTF-16 document a malformed byte
// reads as U+FFFD.
QString DecodeText(TTextEncoding encoding, std::string_view inMemoryBytes);
// Encodes text into its in-memory form. False when a character cannot be represented in the
// encoding; inMemoryBytes then holds the text with each such character replaced by '?'.
bool EncodeText(TTextEncoding encoding, const QString& text, std::string& inMemoryBytes);

// UTF-16 bytes (no mark) to UTF-8; see the file comment for unpaired surrogates and an odd byte.
std::string Utf16ToUtf8(std::string_view utf16, bool bigEndian);
// Appends UTF-8 text as UTF-16 code units in the given byte order; the inverse of Utf16ToUtf8.
// A malformed UTF-8 byte becomes U+FFFD.
void AppendUtf8AsUtf16(std::string& out, std::string_view utf8, bool bigEndian);

// The Unicode character a Windows-1252 byte stands for.
char16_t Windows1252ToUnicode(unsigned char byte);

// The format of a file opened without a choice of the user: a byte-order mark decides; otherwise
// UTF-8 when head is valid UTF-8 (a sequence cut by the end of head is accepted unless head is the
// whole file), else Windows-1252. markLength receives the length of the mark.
TvtnTextFormat DetectTextFormat(std::string_view head, bool headIsWholeFile, size_t& markLength);
