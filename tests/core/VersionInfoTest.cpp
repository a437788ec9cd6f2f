// TvtnVersionInfo on the test program itself and on small ELF files built here: valid ones of
// both classes and byte orders, ones without the block, and broken ones (truncated, garbage,
// every single-byte corruption of a valid file) that must fail with a version-info error.

#include "core/VersionInfo.h"

#include "core/Errors.h"
#include "core/Utils.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <elf.h>
#include <gtest/gtest.h>

namespace {

// Describes one file for BuildElf. The defaults give a 64-bit little-endian file whose version
// section has type SHT_PROGBITS and holds VersionData.
struct TElfLayout
{
    bool Is64 = true;
    bool BigEndian = false;
    bool WithVersionSection = true;
    QByteArray VersionData;
    uint32_t VersionType = SHT_PROGBITS;
    bool ExtendedNumbering = false; // e_shnum = 0, count in section 0
};

// Writes integers in the file's byte order.
class TElfWriter
{
public:
    explicit TElfWriter(bool bigEndian)
        : FBigEndian(bigEndian)
    {
    }
    // Appends the low size bytes of value. For 0x0102 with size 2 it appends 02 01 in
    // little-endian order and 01 02 in big-endian order.
    void Put(QByteArray& out, uint64_t value, int size) const
    {
        for (int i = 0; i < size; ++i) {
            const int shift = FBigEndian ? (size - 1 - i) * 8 : i * 8;
            out.append(static_cast<char>((value >> shift) & 0xff));
        }
    }

private:
    bool FBigEndian;
};

// A minimal relocatable-looking ELF file: header, section data, section header table with a null
// section, ".shstrtab" and (optionally) ".tabulon_version".
QByteArray BuildElf(const TElfLayout& layout)
{
    const TElfWriter w(layout.BigEndian);
    // Address and offset fields are 8 bytes wide in 64-bit files and 4 in 32-bit ones. 64/52 and
    // 64/40 are the standard ELF header and section entry sizes.
    const int addr = layout.Is64 ? 8 : 4;
    const int headerSize = layout.Is64 ? 64 : 52;
    const int entrySize = layout.Is64 ? 64 : 40;

    // The name table is a leading NUL for the empty name, then ".shstrtab" and its NUL (10 bytes),
    // then ".tabulon_version" and its NUL (17 bytes): 28 bytes in all. That puts the two names at
    // offsets 1 and 11.
    const QByteArray names = QByteArray("\0.shstrtab\0.tabulon_version\0", 28);
    const uint32_t shstrtabName = 1;
    const uint32_t versionName = 11;

    // The header comes first, then the names, then the version data, with the section table last.
    // With the 64-bit header the names start at 64, the version data at 92, and the table at 92
    // plus the block size.
    const uint64_t namesOffset = headerSize;
    const uint64_t versionOffset = namesOffset + names.size();
    const uint64_t tableOffset = versionOffset + layout.VersionData.size();
    const int sectionCount = layout.WithVersionSection ? 3 : 2;

    QByteArray out;
    out.append("\x7f"
               "ELF",
        4);
    out.append(static_cast<char>(layout.Is64 ? ELFCLASS64 : ELFCLASS32));
    out.append(static_cast<char>(layout.BigEndian ? ELFDATA2MSB : ELFDATA2LSB));
    out.append(static_cast<char>(EV_CURRENT));
    // EI_NIDENT is 16. Seven identification bytes (magic, class, data, version) are written, and
    // the rest is zero padding.
    out.append(QByteArray(EI_NIDENT - 7, '\0'));
    w.Put(out, ET_EXEC, 2); // e_type
    w.Put(out, layout.Is64 ? EM_X86_64 : EM_386, 2); // e_machine
    w.Put(out, EV_CURRENT, 4); // e_version
    w.Put(out, 0, addr); // e_entry
    w.Put(out, 0, addr); // e_phoff
    w.Put(out, tableOffset, addr); // e_shoff
    w.Put(out, 0, 4); // e_flags
    w.Put(out, headerSize, 2); // e_ehsize
    w.Put(out, 0, 2); // e_phentsize
    w.Put(out, 0, 2); // e_phnum
    w.Put(out, entrySize, 2); // e_shentsize
    w.Put(out, layout.ExtendedNumbering ? 0 : sectionCount, 2); // e_shnum
    // Section 1 is .shstrtab, the table that holds the section names.
    w.Put(out, 1, 2); // e_shstrndx
    // Checks that the fields written add up to the declared header size.
    EXPECT_EQ(out.size(), headerSize);

    out.append(names);
    out.append(layout.VersionData);

    // Appends one section header entry. The 32-bit and 64-bit forms hold the same fields in the
    // same order and differ only in width.
    const auto section = [&](uint32_t name, uint32_t type, uint64_t offset, uint64_t size, uint32_t link) {
        const qsizetype start = out.size();
        w.Put(out, name, 4);
        w.Put(out, type, 4);
        if (layout.Is64) {
            w.Put(out, 0, 8); // sh_flags
            w.Put(out, 0, 8); // sh_addr
            w.Put(out, offset, 8);
            w.Put(out, size, 8);
            w.Put(out, link, 4);
            w.Put(out, 0, 4); // sh_info
            w.Put(out, 1, 8); // sh_addralign
            w.Put(out, 0, 8); // sh_entsize
        } else {
            w.Put(out, 0, 4);
            w.Put(out, 0, 4);
            w.Put(out, offset, 4);
            w.Put(out, size, 4);
            w.Put(out, link, 4);
            w.Put(out, 0, 4);
            w.Put(out, 1, 4);
            w.Put(out, 0, 4);
        }
        EXPECT_EQ(out.size() - start, entrySize);
    };
    // With extended numbering, e_shnum is 0 and the real section count is stored in the size field
    // of section 0, as the ELF standard defines.
    section(0, SHT_NULL, 0, layout.ExtendedNumbering ? sectionCount : 0, 0);
    section(shstrtabName, SHT_STRTAB, namesOffset, names.size(), 0);
    if (layout.WithVersionSection)
        section(versionName, layout.VersionType, versionOffset, layout.VersionData.size(), 0);
    return out;
}

// Every byte of a literal, embedded NULs included, without the final NUL.
template <size_t N> QByteArray Bytes(const char (&text)[N])
{
    // N counts the literal's final NUL, hence N - 1; an explicit trailing \0 in the text is kept.
    return QByteArray(text, N - 1);
}

QByteArray Block(std::initializer_list<const char*> pairs)
{
    // The block starts with its magic and a NUL, and every key=value pair after it also ends in a
    // NUL.
    QByteArray block = Bytes("TVTNVERSION1\0");
    for (const char* pair : pairs) {
        block.append(pair);
        block.append('\0');
    }
    return block;
}

QByteArray StandardBlock(const char* fileVersion = "FileVersion=2.1.0.17")
{
    return Block({ "Translation=040904E4", "CompanyName=Veltrane", "ProductName=Tabulon CSV", fileVersion,
        "LegalCopyright=Copyright (C) 2024 Veltrane \xc2\xa9" });
}

class VersionInfoTest : public ::testing::Test
{
protected:
    // Every call uses the same default name and opens with Truncate, so each write replaces the
    // previous file.
    QString Write(const QByteArray& data, const QString& name = QStringLiteral("file.bin"))
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(data), data.size());
        return path;
    }

    // The error message of reading fileName, or "ok".
    static QString Outcome(const QString& fileName)
    {
        try {
            TvtnVersionInfo info(fileName);
            return QStringLiteral("ok");
        } catch (const ENoVersionInfoError& e) {
            return QStringLiteral("none: ") + e.Message();
        } catch (const EvtnError& e) {
            return e.Message();
        }
    }

    // The folder is removed along with the fixture and holds every file the tests write.
    QTemporaryDir FDir;
};

TEST_F(VersionInfoTest, ReadsTheBlockOfTheTestProgramItself)
{
    // Depends on the test executable carrying a version section of its own.
    const QString self = ModuleFileName();
    ASSERT_FALSE(self.isEmpty());
    const TvtnVersionInfo info(self);
    EXPECT_EQ(info.GetValue(TvtnVersionKey::CompanyName), "Veltrane");
    EXPECT_EQ(info.GetValue(TvtnVersionKey::ProductName), "Tabulon CSV");
    EXPECT_TRUE(info.GetValue(TvtnVersionKey::LegalCopyright).startsWith("Copyright (C) "));
    // The first four hex digits of the Translation value give LanguageId and the last four give
    // CodePage: 040904E4 gives 0x0409 and 0x04E4.
    EXPECT_EQ(info.LanguageId(), 0x0409);
    EXPECT_EQ(info.CodePage(), 0x04E4);

    // The four numbers come from the build's project version; whatever they are, the parsed parts
    // must spell the FileVersion text exactly.
    const QString fileVersion = info.GetValue(TvtnVersionKey::FileVersion);
    EXPECT_EQ(fileVersion,
        QStringLiteral("%1.%2.%3.%4")
            .arg(info.MajorVersion())
            .arg(info.MinorVersion())
            .arg(info.Release())
            .arg(info.Build()));
    // ProductVersion is looked up by its text name, not by a TvtnVersionKey, and must equal
    // FileVersion.
    EXPECT_EQ(info.GetValue(QStringLiteral("ProductVersion")), fileVersion);
}

TEST_F(VersionInfoTest, ReadsEveryClassAndByteOrder)
{
    // Covers eight combinations: two classes, two byte orders, and plain or extended section
    // numbering.
    for (const bool is64 : { true, false }) {
        for (const bool bigEndian : { false, true }) {
            for (const bool extended : { false, true }) {
                SCOPED_TRACE(
                    testing::Message() << "64-bit " << is64 << " big-endian " << bigEndian << " extended " << extended);
                TElfLayout layout;
                layout.Is64 = is64;
                layout.BigEndian = bigEndian;
                layout.ExtendedNumbering = extended;
                layout.VersionData = StandardBlock();
                const TvtnVersionInfo info(Write(BuildElf(layout)));
                EXPECT_EQ(info.GetValue(TvtnVersionKey::CompanyName), "Veltrane");
                EXPECT_EQ(info.GetValue(TvtnVersionKey::LegalCopyright),
                    QString::fromUtf8("Copyright (C) 2024 Veltrane \xc2\xa9"));
                EXPECT_EQ(info.MajorVersion(), 2);
                EXPECT_EQ(info.MinorVersion(), 1);
                EXPECT_EQ(info.Release(), 0);
                EXPECT_EQ(info.Build(), 17);
            }
        }
    }
}

TEST_F(VersionInfoTest, GetValueIgnoresCaseAndAnswersEmptyForMissingKeys)
{
    TElfLayout layout;
    layout.VersionData = StandardBlock();
    const TvtnVersionInfo info(Write(BuildElf(layout)));
    EXPECT_EQ(info.GetValue(QStringLiteral("companyname")), "Veltrane");
    EXPECT_EQ(info.GetValue(TvtnVersionKey::Comments), "");
    EXPECT_EQ(info.GetValue(QStringLiteral("NoSuchKey")), "");
}

TEST_F(VersionInfoTest, KeysAreInTheirFixedOrder)
{
    const char* const expected[] = { "CompanyName", "Comments", "FileDescription", "FileVersion", "InternalName",
        "LegalCopyright", "LegalTrademarks", "ProductName", "OriginalFilename" };
    // Casting 0 to 8 checks that the enum values run from zero in this order.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(TvtnVersionInfo::KeyName(static_cast<TvtnVersionKey>(i)), expected[i]);
}

struct TFileVersionCase
{
    const char* FileVersion;
    int Major, Minor, Release, Build;
    const char* Error; // nullptr: parses
};

TEST_F(VersionInfoTest, ParsesFileVersionParts)
{
    // Missing parts count as zero. Each part must be a plain decimal integer within int range, so
    // a space, a letter, an empty part or 99999999999 raises EConvertError quoting that part. With
    // no FileVersion entry, the empty text fails the same way.
    const TFileVersionCase cases[] = {
        { "FileVersion=2.1.0.17", 2, 1, 0, 17, nullptr },
        { "FileVersion=2.1", 2, 1, 0, 0, nullptr },
        { "FileVersion=7", 7, 0, 0, 0, nullptr },
        { "FileVersion=1.2.3.4.5", 1, 2, 3, 4, nullptr }, // a fifth part is checked, not kept
        { "FileVersion=1.2.3.4.x", 0, 0, 0, 0, "'x' is not a valid integer value" },
        { "FileVersion=2. 1", 0, 0, 0, 0, "' 1' is not a valid integer value" },
        { "FileVersion=2.1b", 0, 0, 0, 0, "'1b' is not a valid integer value" },
        { "FileVersion=2..1", 0, 0, 0, 0, "'' is not a valid integer value" },
        { "FileVersion=2.1.", 0, 0, 0, 0, "'' is not a valid integer value" },
        { "FileVersion=99999999999", 0, 0, 0, 0, "'99999999999' is not a valid integer value" },
        { "Comments=no file version", 0, 0, 0, 0, "'' is not a valid integer value" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FileVersion);
        TElfLayout layout;
        layout.VersionData = StandardBlock(c.FileVersion);
        const QString path = Write(BuildElf(layout));
        // Only EConvertError is caught here; any other exception escapes and fails the test.
        if (c.Error) {
            try {
                TvtnVersionInfo info(path);
                ADD_FAILURE() << "no error";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), c.Error);
            }
            continue;
        }
        const TvtnVersionInfo info(path);
        EXPECT_EQ(info.MajorVersion(), c.Major);
        EXPECT_EQ(info.MinorVersion(), c.Minor);
        EXPECT_EQ(info.Release(), c.Release);
        EXPECT_EQ(info.Build(), c.Build);
    }
}

TEST_F(VersionInfoTest, ReportsMissingOrBrokenVersionInfo)
{
    // Three outcomes are expected. A file without the ELF magic or without a usable version
    // section gives "none: ". A damaged ELF file or a malformed block cannot be read. A
    // Translation that is absent or not eight hex digits gives no language info.
    const QString none = QStringLiteral("none: No Version Info Available.");
    const QString cannot = QStringLiteral("Cannot obtain version info.");
    const QString noLanguage = QStringLiteral("No language info.");

    TElfLayout withoutSection;
    withoutSection.WithVersionSection = false;
    TElfLayout emptySection;
    emptySection.VersionData = QByteArray();
    TElfLayout noBits;
    noBits.VersionData = StandardBlock();
    noBits.VersionType = SHT_NOBITS;
    TElfLayout badMagic;
    // Only the last character of the magic differs, so the magic must be compared in full.
    badMagic.VersionData = Bytes("TVTNVERSION2\0Translation=040904E4\0");
    TElfLayout entryWithoutEquals;
    entryWithoutEquals.VersionData = Block({ "Translation=040904E4", "FileVersion" });
    TElfLayout noTranslation;
    noTranslation.VersionData = Block({ "FileVersion=1.0.0.1" });
    TElfLayout badTranslation;
    badTranslation.VersionData = Block({ "Translation=04G904E4", "FileVersion=1.0.0.1" });
    TElfLayout shortTranslation;
    shortTranslation.VersionData = Block({ "Translation=0409", "FileVersion=1.0.0.1" });
    TElfLayout badClass;
    badClass.VersionData = StandardBlock();

    QByteArray badClassData = BuildElf(badClass);
    // EI_CLASS is byte 4; the value 7 is neither ELFCLASS32 nor ELFCLASS64.
    badClassData[EI_CLASS] = 7;
    QByteArray noTable = BuildElf(withoutSection);
    // In the 64-bit header, e_shoff starts at 16 + 2 + 2 + 4 + 8 + 8 = 0x28 and is 8 bytes wide;
    // zero means there is no section table.
    noTable.replace(0x28, 8, QByteArray(8, '\0')); // e_shoff = 0

    const struct
    {
        const char* Name;
        QByteArray Data;
        QString Expected;
    } cases[] = {
        { "no version section", BuildElf(withoutSection), none },
        { "no section table", noTable, none },
        { "empty section", BuildElf(emptySection), none },
        { "section without data", BuildElf(noBits), none },
        { "empty file", QByteArray(), none },
        { "text file", QByteArray("Name,Value\r\nFileVersion,1.0\r\n"), none },
        { "garbage", Bytes("\x01\x02\x03\xff\xfe garbage \x00\x00 more"), none },
        { "only the magic",
            QByteArray("\x7f"
                       "ELF"),
            cannot },
        { "unknown class", badClassData, cannot },
        { "block with a wrong magic", BuildElf(badMagic), cannot },
        { "entry without equals sign", BuildElf(entryWithoutEquals), cannot },
        { "no translation", BuildElf(noTranslation), noLanguage },
        { "translation not hexadecimal", BuildElf(badTranslation), noLanguage },
        { "translation too short", BuildElf(shortTranslation), noLanguage },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Outcome(Write(c.Data)), c.Expected);
    }
    // A path that does not exist counts as a read failure, not as a missing block.
    EXPECT_EQ(Outcome(FDir.filePath(QStringLiteral("missing.bin"))), cannot);
}

TEST_F(VersionInfoTest, TruncatedProgramFilesFailCleanly)
{
    QFile self(ModuleFileName());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    // The section table sits at the end of the file: every cut below loses it or its names.
    ASSERT_GT(self.size(), 256 * 1024);
    const QByteArray head = self.read(256 * 1024);
    // The cuts at 5 and 20 bytes fall inside the identification and header fields, and 63 and 64
    // sit around the 64-bit header size. The full 256 KiB head keeps the header but not the table.
    for (const qsizetype size : { qsizetype(5), qsizetype(20), qsizetype(63), qsizetype(64), head.size() }) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Outcome(Write(head.left(size))), "Cannot obtain version info.");
    }
}

// Every truncation and every single-byte change of a valid file either still reads or fails with
// a version-info or conversion error: never a crash, never another kind of failure.
TEST_F(VersionInfoTest, SurvivesEveryTruncationAndByteCorruption)
{
    for (const bool is64 : { true, false }) {
        TElfLayout layout;
        layout.Is64 = is64;
        layout.VersionData = StandardBlock();
        const QByteArray valid = BuildElf(layout);
        // Reading from a QBuffer means the thousands of variants need no disk writes. The two
        // accepted exception types are swallowed; anything else escapes and fails the test.
        const auto check = [](const QByteArray& data) {
            QBuffer buffer;
            buffer.setData(data);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            try {
                TvtnVersionInfo info(buffer);
            } catch (const EVersionInfoError&) {
            } catch (const EConvertError&) {
            }
        };
        for (qsizetype size = 0; size < valid.size(); ++size)
            ASSERT_NO_FATAL_FAILURE(check(valid.left(size)));
        for (qsizetype i = 0; i < valid.size(); ++i) {
            for (const char value : { '\x00', '\xff', '\x7f', '\x01' }) {
                // Each variant starts from a fresh copy, so exactly one byte differs from the
                // valid file.
                QByteArray mutant = valid;
                mutant[i] = value;
                ASSERT_NO_FATAL_FAILURE(check(mutant));
            }
        }
    }
}

} // namespace
