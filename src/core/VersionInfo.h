#pragma once

// Reads the version block that the build embeds into every executable: the ELF section
// ".tabulon_version" holding "TVTNVERSION1\0" followed by "Key=Value\0" pairs (UTF-8), among them
// "Translation" (language and code page as eight hexadecimal digits) and "FileVersion".
//
// The file is parsed by hand (ELF32 and ELF64, either byte order) with every offset and size
// checked against the file, so a truncated or hostile file gives an error, never a crash.

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QIODevice;

enum class TvtnVersionKey
{
    CompanyName,
    Comments,
    FileDescription,
    FileVersion,
    InternalName,
    LegalCopyright,
    LegalTrademarks,
    ProductName,
    OriginalFilename,
};

class TvtnVersionInfo
{
public:
    // Raises ENoVersionInfoError "No Version Info Available." when the file carries no version
    // block, EVersionInfoError "Cannot obtain version info." when it cannot be read or is
    // malformed, EVersionInfoError "No language info." without a translation, and EConvertError
    // when a part of "FileVersion" is not an integer.
    explicit TvtnVersionInfo(const QString& fileName);
    // The same from an open, random-access device holding a whole file (tests, fuzzing).
    explicit TvtnVersionInfo(QIODevice& device);

    const QString& FileName() const { return FFileName; }

    // The value of key, or an empty text when the block does not hold it. Key names compare
    // without regard to letter case.
    QString GetValue(TvtnVersionKey key) const;
    QString GetValue(const QString& key) const;
    static QString KeyName(TvtnVersionKey key);

    // The first translation: language identifier and code page ("040904E4" -> 0x0409, 0x04E4).
    int LanguageId() const { return FLanguageId; }
    int CodePage() const { return FCodePage; }

    int MajorVersion() const { return FMajorVersion; }
    int MinorVersion() const { return FMinorVersion; }
    int Release() const { return FRelease; }
    int Build() const { return FBuild; }

    // The raw block of a file: the contents of its ".tabulon_version" section (exposed for tests
    // and fuzzing). Raises like the constructor.
    static QByteArray ReadVersionBlock(const QString& fileName);
    static QByteArray ReadVersionBlock(QIODevice& device);

private:
    void ParseBlock(const QByteArray& block);
    void ParseFileVersion();

    QString FFileName;
    std::vector<std::pair<QString, QString>> FValues; // in block order
    int FLanguageId = 0;
    int FCodePage = 0;
    int FMajorVersion = 0;
    int FMinorVersion = 0;
    int FRelease = 0;
    int FBuild = 0;
};
