/*
 * Implements the argument cursor and the word parsers declared in the header. The cursor keeps the
 * words after the program name and an index into them. Peek and Take read words in order.
 * TakeOptionName records whether the option carried "=value", and TakeOptionValue and
 * RejectInlineValue read that record, so for any one option they must follow its TakeOptionName.
 * Running out of words, or a malformed character, code or file name, raises ECliUsageError.
 * CheckExistingFile raises EFOpenError instead.
 */
#include "cli/CliArguments.h"

#include <QFile>
#include <cerrno>
#include <charconv>
#include <sys/stat.h>

TCliArguments::TCliArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        FWords.emplace_back(argv[i]);
}

// Every read goes through here, so Take also raises "missing argument" at the end of the words.
// TakeOptionValue checks AtEnd first to give a message that names the option.
const std::string& TCliArguments::Peek() const
{
    if (AtEnd())
        throw ECliUsageError(QStringLiteral("missing argument"));
    return FWords[FIndex];
}

std::string TCliArguments::Take()
{
    std::string word = Peek();
    ++FIndex;
    return word;
}

// Not const, because it consumes "--". After that every remaining word is a name, even one
// starting with "-". For example, with the words "--" and "-x", the first call consumes "--" and
// returns false, and the caller then takes "-x" as a file.
bool TCliArguments::NextIsOption()
{
    if (FOptionsEnded || AtEnd())
        return false;
    const std::string& word = FWords[FIndex];
    if (word == "--") {
        FOptionsEnded = true;
        ++FIndex;
        return false;
    }
    // A lone "-" is a name (standard input is not supported, but it is not an option either).
    return word.size() > 1 && word[0] == '-';
}

// Only words starting with "--" are split. "--quote-code=9" gives the name "--quote-code" and the
// inline value "9". "-x=1" stays whole, so the caller rejects it as an unknown option. The else
// branch clears the previous option's value.
std::string TCliArguments::TakeOptionName()
{
    std::string word = Take();
    const size_t equals = word.find('=');
    FHasInlineValue = word.starts_with("--") && equals != std::string::npos;
    if (FHasInlineValue) {
        FInlineValue = word.substr(equals + 1);
        word.resize(equals);
    } else {
        FInlineValue.clear();
    }
    return word;
}

std::string TCliArguments::TakeOptionValue(const std::string& optionName)
{
    // The inline value is handed out once. "--quote-code=" yields an empty value, which the value
    // parsers then reject.
    if (FHasInlineValue) {
        FHasInlineValue = false;
        return FInlineValue;
    }
    if (AtEnd())
        throw ECliUsageError(QStringLiteral("option %1 needs a value").arg(QString::fromStdString(optionName)));
    return Take();
}

void TCliArguments::RejectInlineValue(const std::string& optionName) const
{
    if (FHasInlineValue)
        throw ECliUsageError(QStringLiteral("option %1 takes no value").arg(QString::fromStdString(optionName)));
}

char ParseCharArgument(const std::string& text, const std::string& optionName)
{
    if (text.size() == 1)
        return text[0];
    // The literal is two characters, a backslash and a t, as typed on a shell line. It is turned
    // into the tab byte.
    if (text == "\\t")
        return '\t';
    throw ECliUsageError(QStringLiteral("option %1 takes exactly one character (or \\t for a tab), not \"%2\"")
                             .arg(QString::fromStdString(optionName), QString::fromLocal8Bit(text)));
}

char ParseCodeArgument(const std::string& text, const std::string& optionName)
{
    int code = -1;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, code);
    // from_chars alone would take "-1" (then stopped by the range test), so the digit check also
    // refuses signs. An empty text fails both tests. "99999999999" fails with result_out_of_range,
    // and "256" parses but fails the range test.
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digitsOnly || result.ec != std::errc() || result.ptr != end || code < 0 || code > 255)
        throw ECliUsageError(QStringLiteral("option %1 takes a character code from 0 to 255, not \"%2\"")
                                 .arg(QString::fromStdString(optionName), QString::fromLocal8Bit(text)));
    // Going through unsigned char keeps codes 128 to 255 as the same byte, whatever the signedness
    // of char.
    return static_cast<char>(static_cast<unsigned char>(code));
}

QString FileNameArgument(const std::string& text)
{
    // A name that does not survive decoding (bytes that are not valid in the system's encoding)
    // would reach the file system as other bytes: another file. It is refused instead.
    const QByteArray bytes = QByteArray::fromStdString(text);
    const QString name = QFile::decodeName(bytes);
    // The check is a round trip: the name decoded with the system's encoding must encode back to
    // exactly the original bytes.
    if (QFile::encodeName(name) != bytes)
        throw ECliUsageError(
            QStringLiteral("the file name \"%1\" is not valid in the system's encoding").arg(EscapedName(bytes)));
    return name;
}

QString EscapedName(const QByteArray& bytes)
{
    // Valid stretches as text, every other byte as \xHH, so the user can tell which name it is.
    QString shown;
    qsizetype i = 0;
    while (i < bytes.size()) {
        qsizetype end = i + 1;
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The sequence length comes from the UTF-8 lead byte: below 0x80 is 1, 110xxxxx is 2,
        // 1110xxxx is 3, 11110xxx is 4. A continuation byte or anything from 0xF8 up gives 0 and
        // is escaped.
        const int length = lead < 0x80 ? 1
            : (lead & 0xE0) == 0xC0    ? 2
            : (lead & 0xF0) == 0xE0    ? 3
            : (lead & 0xF8) == 0xF0    ? 4
                                       : 0;
        // A sequence cut short at the end of the name is escaped byte by byte, because end is only
        // one past i. A multi-byte piece is shown as text only when it decodes without U+FFFD and
        // encodes back to the same bytes.
        if (length > 0 && i + length <= bytes.size()) {
            const QByteArray piece = bytes.mid(i, length);
            const QString decoded = QString::fromUtf8(piece);
            if (length == 1
                || (QFile::encodeName(decoded) == piece && !decoded.contains(QChar::ReplacementCharacter))) {
                shown += decoded;
                i += length;
                continue;
            }
        }
        // The escape is always two lower-case hex digits. For example, the bytes "a", 0xFF, "b"
        // are shown as a\xffb.
        shown += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
        i = end;
    }
    return shown;
}

void CheckExistingFile(const QString& fileName)
{
    struct stat info
    {
    };
    // stat follows symlinks, so a dangling link fails here with its errno. A folder passes stat
    // and is then refused with EISDIR.
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        throw EFOpenError(FileOpenErrorMessage(fileName, errno));
    if (S_ISDIR(info.st_mode))
        throw EFOpenError(FileOpenErrorMessage(fileName, EISDIR));
}

QString OutOfMemoryMessage(const QString& fileName)
{
    return QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, OutOfMemoryReason());
}

std::string UsageText()
{
    // The raw string closes after a line feed, so the text ends with one, as the header states.
    return R"(Usage: tabulon-cli [--settings FILE] COMMAND [OPTIONS]

Commands:
  parse [--delimiter C | --delimiter-code N] [--quote C | --quote-code N] [--raw | --count] FILE
      Prints the rows of FILE as JSON lines, one array of strings per row. The text after
      a byte-order mark is read; UTF-16 is read as UTF-8. Values are
      UTF-8 text (bytes that are not UTF-8 become U+FFFD); with --raw every byte b is
      written as the character U+00bb. --count prints only {"rows":N,"values":M}.
      C is one character ("\t" for a tab), N a character code from 0 to 255.
      Defaults: comma and double quote.
  detect FILE
      Prints the file-type inspection and the open decision as one JSON object; for text,
      also the encoding and whether the file starts with a byte-order mark.
  convert [--delimiter-code N] [--quote-when N] [--quote-code N] [--append-delimiter] IN OUT
      Opens IN as the editor does (file-type inspection; where the editor would ask, the
      decided delimiter), loads it and saves it to OUT in the encoding and with the
      byte-order mark of IN. --delimiter-code is the delimiter
      for reading and writing, --quote-code the quote character for both; --quote-when
      (0 to 3) and --append-delimiter shape the output. Options override the settings
      for this run only. OUT is replaced safely: on failure the old OUT is unchanged.
  settings [--file F] get KEY | set KEY VALUE | reset KEY | list | defaults
      get prints the value of KEY; set stores VALUE under KEY and saves; reset removes
      the value stored under KEY, so that its default applies, and saves; list prints
      every setting as name=value; defaults registers the default settings and saves.
      get, set, reset and list also work when another stored value is not of its type.
      --file F works on the settings file F.

Options:
  --settings FILE   use FILE instead of the user's settings file
  --help            show this text
  --version         show the version of the program

Exit status: 0 on success, 1 when a file cannot be read or written, 2 on bad arguments.
)";
}
