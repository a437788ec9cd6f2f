/*
 * Reads the version resource of an executable. TElfFile finds the named ELF section through the
 * section header table and returns its bytes; TvtnVersionInfo checks the block's magic, splits it
 * into key/value pairs, then derives the language, code page and four version numbers. Both
 * constructors run ParseBlock before ParseFileVersion, because the latter reads the pairs the
 * former stores. A damaged file raises EVersionInfoError, while a non-ELF file or one without the
 * section raises ENoVersionInfoError, so callers can tell a broken file from one that simply has
 * no version.
 */
#include "core/VersionInfo.h"

// Design note: the version block is an ELF section, so finding it means walking the section
// header table and the section-name string table. Everything read from the file (offsets, sizes,
// counts, name offsets) is untrusted: each is checked against the file size before use, with
// arithmetic that cannot overflow, and the amounts read are capped so a hostile header cannot make
// us allocate more than a few megabytes. Only the parts needed are read, not the whole file.

#include "core/Convert.h"
#include "core/Errors.h"

#include <QFile>
#include <cstring>
#include <elf.h>
#include <limits>

namespace {

const char SectionName[] = ".tabulon_version";
const char BlockMagic[] = "TVTNVERSION1"; // followed by a NUL in the block
// Caps on what a header can make us read: the section-name table, the version section, and the
// section count times the entry size.
constexpr qint64 MaxStringTableSize = 16 * 1024 * 1024;
constexpr qint64 MaxBlockSize = 1024 * 1024;
constexpr qint64 MaxSectionTableSize = 64 * 1024 * 1024;

[[noreturn]] void Malformed()
{
    throw EVersionInfoError(QStringLiteral("Cannot obtain version info."));
}

[[noreturn]] void NoVersionInfo()
{
    throw ENoVersionInfoError(QStringLiteral("No Version Info Available."));
}

// Reads fixed-size fields of one byte order from a buffer whose length the caller checked.
class TFieldReader
{
public:
    explicit TFieldReader(bool bigEndian)
        : FBigEndian(bigEndian)
    {
    }

    // Builds the value most significant byte first: big-endian walks the bytes forward,
    // little-endian backward, so bytes 01 02 of size 2 give 0x0102 or 0x0201.
    uint64_t Read(const char* data, int size) const
    {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(data[FBigEndian ? i : size - 1 - i]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    bool FBigEndian;
};

// Layout of the ELF structures we touch, for one file class.
struct TElfLayout
{
    // Byte offsets and widths inside the ELF header and one section header; the 32- and 64-bit
    // tables differ only in these numbers, so one parsing path serves both classes.
    int HeaderSize;
    int ShOffPos, ShOffSize;
    int ShEntSizePos, ShNumPos, ShStrNdxPos;
    int SectionSize; // minimal sh_entsize
    int NamePos, TypePos, OffsetPos, SizePos, LinkPos, AddrSize;
};

constexpr TElfLayout Elf32Layout { sizeof(Elf32_Ehdr), offsetof(Elf32_Ehdr, e_shoff), 4,
    offsetof(Elf32_Ehdr, e_shentsize), offsetof(Elf32_Ehdr, e_shnum), offsetof(Elf32_Ehdr, e_shstrndx),
    sizeof(Elf32_Shdr), offsetof(Elf32_Shdr, sh_name), offsetof(Elf32_Shdr, sh_type), offsetof(Elf32_Shdr, sh_offset),
    offsetof(Elf32_Shdr, sh_size), offsetof(Elf32_Shdr, sh_link), 4 };

constexpr TElfLayout Elf64Layout { sizeof(Elf64_Ehdr), offsetof(Elf64_Ehdr, e_shoff), 8,
    offsetof(Elf64_Ehdr, e_shentsize), offsetof(Elf64_Ehdr, e_shnum), offsetof(Elf64_Ehdr, e_shstrndx),
    sizeof(Elf64_Shdr), offsetof(Elf64_Shdr, sh_name), offsetof(Elf64_Shdr, sh_type), offsetof(Elf64_Shdr, sh_offset),
    offsetof(Elf64_Shdr, sh_size), offsetof(Elf64_Shdr, sh_link), 8 };

struct TSection
{
    uint32_t Name;
    uint32_t Type;
    uint64_t Offset;
    uint64_t Size;
    uint32_t Link;
};

class TElfFile
{
public:
    explicit TElfFile(QIODevice& device)
        : FFile(device)
    {
        // Sequential devices are refused because every read seeks to an absolute offset; the size
        // taken here bounds every later range check.
        if (!FFile.isOpen() || !FFile.isReadable() || FFile.isSequential())
            Malformed();
        FFileSize = FFile.size();
    }

    QByteArray VersionBlock()
    {
        // Reading at most the file size keeps tiny files from failing here: fewer bytes than the
        // magic, or other leading bytes, mean no version, while the magic with a truncated
        // identification is malformed.
        const QByteArray ident = ReadAt(0, qMin<qint64>(EI_NIDENT, FFileSize));
        if (ident.size() < SELFMAG || std::memcmp(ident.constData(), ELFMAG, SELFMAG) != 0)
            NoVersionInfo(); // not an executable at all: it cannot carry a version block
        if (ident.size() < EI_NIDENT)
            Malformed();
        // The class picks the field layout and the data byte the byte order; both must be set
        // before any Field call.
        switch (ident[EI_CLASS]) {
        case ELFCLASS32:
            FLayout = &Elf32Layout;
            break;
        case ELFCLASS64:
            FLayout = &Elf64Layout;
            break;
        default:
            Malformed();
        }
        switch (ident[EI_DATA]) {
        case ELFDATA2LSB:
            FReader = TFieldReader(false);
            break;
        case ELFDATA2MSB:
            FReader = TFieldReader(true);
            break;
        default:
            Malformed();
        }

        const QByteArray header = ReadChecked(0, FLayout->HeaderSize);
        const uint64_t shOff = Field(header, FLayout->ShOffPos, FLayout->ShOffSize);
        const uint64_t shEntSize = Field(header, FLayout->ShEntSizePos, 2);
        uint64_t shNum = Field(header, FLayout->ShNumPos, 2);
        uint64_t shStrNdx = Field(header, FLayout->ShStrNdxPos, 2);
        if (shOff == 0)
            NoVersionInfo(); // no section table
        // Entries may be larger than the structure but not smaller, since Section reads
        // SectionSize bytes at each stride of shEntSize.
        if (shEntSize < static_cast<uint64_t>(FLayout->SectionSize))
            Malformed();
        FShOff = shOff;
        FShEntSize = shEntSize;

        // Extended numbering: the real count and string-table index live in section 0.
        if (shNum == 0 || shStrNdx == SHN_XINDEX) {
            // Entry 0 is read before the count is known, so a count of one lets its index check
            // pass; ReadChecked still bounds it by the file size.
            const TSection first = Section(0, 1);
            if (shNum == 0)
                shNum = first.Size;
            if (shStrNdx == SHN_XINDEX)
                shStrNdx = first.Link;
        }
        if (shNum == 0)
            NoVersionInfo();
        // Dividing rather than multiplying keeps this check from overflowing: with 64-byte entries
        // the count may reach 1048576, and the product in the Fits test then stays small.
        if (shNum > static_cast<uint64_t>(MaxSectionTableSize) / shEntSize)
            Malformed();
        if (!Fits(shOff, shNum * shEntSize))
            Malformed();
        if (shStrNdx >= shNum)
            Malformed();

        // A NOBITS section occupies no bytes in the file, so its offset and size cannot be read as
        // a name table.
        const TSection names = Section(shStrNdx, shNum);
        if (names.Type == SHT_NOBITS || names.Size > static_cast<uint64_t>(MaxStringTableSize))
            Malformed();
        const QByteArray nameTable = ReadSection(names);

        // The first section with the name is taken; an empty or NOBITS match means the block is
        // absent rather than damaged.
        for (uint64_t i = 0; i < shNum; ++i) {
            const TSection section = Section(i, shNum);
            if (!NameIs(nameTable, section.Name))
                continue;
            if (section.Type == SHT_NOBITS || section.Size == 0)
                NoVersionInfo();
            if (section.Size > static_cast<uint64_t>(MaxBlockSize))
                Malformed();
            return ReadSection(section);
        }
        NoVersionInfo();
    }

private:
    // Compares against the remaining space instead of adding offset and size, so huge values
    // cannot wrap: in a 100-byte file, offset 90 with size 20 fails because 20 exceeds 10.
    bool Fits(uint64_t offset, uint64_t size) const
    {
        const auto fileSize = static_cast<uint64_t>(FFileSize);
        return offset <= fileSize && size <= fileSize - offset;
    }

    QByteArray ReadAt(qint64 offset, qint64 size)
    {
        if (!FFile.seek(offset))
            Malformed();
        return FFile.read(size);
    }

    // A short read is treated like an out-of-range request, so callers get exactly size bytes or
    // an exception.
    QByteArray ReadChecked(uint64_t offset, uint64_t size)
    {
        if (!Fits(offset, size))
            Malformed();
        QByteArray data = ReadAt(static_cast<qint64>(offset), static_cast<qint64>(size));
        if (static_cast<uint64_t>(data.size()) != size)
            Malformed();
        return data;
    }

    uint64_t Field(const QByteArray& data, int pos, int size) const
    {
        return FReader.Read(data.constData() + pos, size);
    }

    // Checks the index, then reads one fixed-size record at FShOff plus index strides; bytes past
    // SectionSize in larger entries are ignored.
    TSection Section(uint64_t index, uint64_t count)
    {
        if (index >= count)
            Malformed();
        // index * FShEntSize cannot overflow: both are bounded by the checks in VersionBlock (or
        // index is 0).
        const QByteArray entry = ReadChecked(FShOff + index * FShEntSize, static_cast<uint64_t>(FLayout->SectionSize));
        TSection section;
        section.Name = static_cast<uint32_t>(Field(entry, FLayout->NamePos, 4));
        section.Type = static_cast<uint32_t>(Field(entry, FLayout->TypePos, 4));
        section.Offset = Field(entry, FLayout->OffsetPos, FLayout->AddrSize);
        section.Size = Field(entry, FLayout->SizePos, FLayout->AddrSize);
        section.Link = static_cast<uint32_t>(Field(entry, FLayout->LinkPos, 4));
        return section;
    }

    QByteArray ReadSection(const TSection& section) { return ReadChecked(section.Offset, section.Size); }

    // An offset past the table or a name running past its end is a non-match, not an error;
    // comparing the NUL too keeps a longer name with the same start from matching.
    static bool NameIs(const QByteArray& table, uint32_t offset)
    {
        const auto length = static_cast<uint64_t>(sizeof(SectionName)); // with the NUL
        if (offset > static_cast<uint64_t>(table.size()) || length > static_cast<uint64_t>(table.size()) - offset)
            return false;
        return std::memcmp(table.constData() + offset, SectionName, length) == 0;
    }

    QIODevice& FFile;
    qint64 FFileSize = 0;
    const TElfLayout* FLayout = nullptr;
    TFieldReader FReader { false };
    uint64_t FShOff = 0;
    uint64_t FShEntSize = 0;
};

// KeyName maps a TvtnVersionKey to the entry at its numeric value, so reordering this list changes
// which name each key reads.
const char* const KeyNames[] = {
    "CompanyName",
    "Comments",
    "FileDescription",
    "FileVersion",
    "InternalName",
    "LegalCopyright",
    "LegalTrademarks",
    "ProductName",
    "OriginalFilename",
};

// Exactly four hexadecimal digits.
bool ParseHex(const QString& text, int& value)
{
    // Example: "0409" gives 0*4096 + 4*256 + 0*16 + 9 = 1033; upper- and lower-case digits both
    // count.
    if (text.size() != 4)
        return false;
    value = 0;
    for (const QChar c : text) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    return true;
}

} // namespace

TvtnVersionInfo::TvtnVersionInfo(const QString& fileName)
    : FFileName(fileName)
{
    ParseBlock(ReadVersionBlock(fileName));
    ParseFileVersion();
}

TvtnVersionInfo::TvtnVersionInfo(QIODevice& device)
{
    ParseBlock(ReadVersionBlock(device));
    ParseFileVersion();
}

QByteArray TvtnVersionInfo::ReadVersionBlock(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened raises the same error as a damaged one, not
    // ENoVersionInfoError.
    if (!file.open(QIODevice::ReadOnly))
        Malformed();
    return ReadVersionBlock(file);
}

QByteArray TvtnVersionInfo::ReadVersionBlock(QIODevice& device)
{
    TElfFile file(device);
    return file.VersionBlock();
}

void TvtnVersionInfo::ParseBlock(const QByteArray& block)
{
    // The magic is compared together with its NUL, so the first entry starts right after it.
    const auto magicSize = static_cast<qsizetype>(sizeof(BlockMagic)); // with the NUL
    if (block.size() < magicSize || std::memcmp(block.constData(), BlockMagic, sizeof(BlockMagic)) != 0)
        Malformed();

    // "Key=Value" entries, each ended by a NUL; alignment padding (empty entries) is skipped.
    qsizetype pos = magicSize;
    while (pos < block.size()) {
        // A last entry without a NUL runs to the end of the block.
        qsizetype end = block.indexOf('\0', pos);
        if (end < 0)
            end = block.size();
        const QByteArray entry = block.mid(pos, end - pos);
        pos = end + 1;
        if (entry.isEmpty())
            continue;
        // A missing '=' or an empty key is malformed; only the first '=' splits, so a value may be
        // empty or contain more of them.
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0)
            Malformed();
        // Duplicate keys are all kept in order; GetValue returns the first one.
        FValues.emplace_back(QString::fromUtf8(entry.left(equals)), QString::fromUtf8(entry.mid(equals + 1)));
    }

    // Eight hexadecimal digits: the language identifier, then the code page.
    const QString translation = GetValue(QStringLiteral("Translation")).trimmed();
    // Characters past the eighth are ignored; "040904B0" gives language 1033 and code page 1200,
    // and a missing key fails the length test.
    if (translation.size() < 8 || !ParseHex(translation.left(4), FLanguageId)
        || !ParseHex(translation.mid(4, 4), FCodePage))
        throw EVersionInfoError(QStringLiteral("No language info."));
}

void TvtnVersionInfo::ParseFileVersion()
{
    // Every period ends a part; the appended one ends the last. A fifth part is checked but not kept.
    const QString text = GetValue(TvtnVersionKey::FileVersion) + u'.';
    int* const parts[] = { &FMajorVersion, &FMinorVersion, &FRelease, &FBuild };
    size_t partIndex = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'.')
            continue;
        // Each period converts the text since the previous one, so "1..2" hands StrToInt an empty
        // part.
        const int value = StrToInt(text.mid(start, i - start));
        if (partIndex < std::size(parts))
            *parts[partIndex] = value;
        ++partIndex;
        start = i + 1;
    }
}

QString TvtnVersionInfo::GetValue(TvtnVersionKey key) const
{
    return GetValue(KeyName(key));
}

QString TvtnVersionInfo::GetValue(const QString& key) const
{
    // A linear case-insensitive scan; a missing key and an empty value both give empty text.
    for (const auto& [name, value] : FValues) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString TvtnVersionInfo::KeyName(TvtnVersionKey key)
{
    // A key past the table gives empty text, which matches no entry because ParseBlock rejects
    // empty keys.
    const auto index = static_cast<size_t>(key);
    return index < std::size(KeyNames) ? QString::fromLatin1(KeyNames[index]) : QString();
}
