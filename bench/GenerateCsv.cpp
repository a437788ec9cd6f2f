#include "GenerateCsv.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* Words[] = { "alpha", "Berlin", "copper", "delta", "Emerald", "forest", "granite", "harbor",
    "indigo", "juniper", "Kestrel", "lantern", "meadow", "nickel", "orchid", "pepper", "quartz", "river", "saffron",
    "timber", "umber", "velvet", "willow", "xenon", "yarrow", "zephyr", "north", "south", "order", "invoice" };
constexpr int WordCount = sizeof(Words) / sizeof(Words[0]);

void AppendNumber(std::string& out, uint64_t value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out += digits[--n];
}

void AppendTwoDigits(std::string& out, uint64_t value)
{
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}
} // namespace

TCsvGenerator::TCsvGenerator(uint64_t seed)
    : FState(seed)
{
}

uint64_t TCsvGenerator::Next()
{
    // splitmix64: tiny, fast and identical everywhere.
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void TCsvGenerator::AppendWord(std::string& out)
{
    out += Words[Below(WordCount)];
}

void TCsvGenerator::AppendSentence(std::string& out, bool withLineBreak)
{
    const int words = 2 + static_cast<int>(Below(5));
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            out += (withLineBreak && i == words / 2) ? "\r\n" : " ";
        AppendWord(out);
    }
}

void TCsvGenerator::AppendRow(std::string& out)
{
    ++FRow;
    // 0: id
    AppendNumber(out, FRow);
    out += ',';
    // 1: date
    out += "20";
    AppendTwoDigits(out, 10 + Below(15));
    out += '-';
    AppendTwoDigits(out, 1 + Below(12));
    out += '-';
    AppendTwoDigits(out, 1 + Below(28));
    out += ',';
    // 2: amount
    AppendNumber(out, Below(100000));
    out += '.';
    AppendTwoDigits(out, Below(100));
    out += ',';
    // 3: a word, quoted every other row
    if (Below(2) == 0) {
        out += '"';
        AppendWord(out);
        out += '"';
    } else {
        AppendWord(out);
    }
    out += ',';
    // 4: "Last, First": always quoted, holds the delimiter
    out += '"';
    AppendWord(out);
    out += ", ";
    AppendWord(out);
    out += "\",";
    // 5: a count
    AppendNumber(out, Below(1000));
    out += ',';
    // 6: quoted free text, one in eight with doubled quotes
    out += '"';
    if (Below(8) == 0) {
        out += "said \"\"";
        AppendWord(out);
        out += "\"\" ";
    }
    AppendSentence(out, false);
    out += "\",";
    // 7: a code, one in four quoted
    const bool quoteCode = Below(4) == 0;
    if (quoteCode)
        out += '"';
    out += static_cast<char>('A' + Below(26));
    out += static_cast<char>('A' + Below(26));
    out += '-';
    AppendNumber(out, 1000 + Below(9000));
    if (quoteCode)
        out += '"';
    out += ',';
    // 8: a note: half plain words, half quoted text, one in twenty with a line break inside
    const uint64_t noteKind = Below(20);
    if (noteKind == 0) {
        out += '"';
        AppendSentence(out, true);
        out += '"';
    } else if (noteKind < 10) {
        out += '"';
        AppendSentence(out, false);
        out += '"';
    } else {
        AppendWord(out);
    }
    out += ',';
    // 9: a flag
    out += Below(2) == 0 ? "true" : "false";
    out += "\r\n";
}

std::string TCsvGenerator::Text(int64_t bytes)
{
    TCsvGenerator generator;
    std::string text;
    text.reserve(static_cast<size_t>(bytes) + 256);
    while (static_cast<int64_t>(text.size()) < bytes)
        generator.AppendRow(text);
    return text;
}

bool TCsvGenerator::WriteFile(const std::string& path, int64_t bytes)
{
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int handle = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0)
        return false;
    TCsvGenerator generator;
    std::string block;
    int64_t written = 0;
    bool ok = true;
    while (ok && written < bytes) {
        block.clear();
        while (block.size() < (1u << 20) && written + static_cast<int64_t>(block.size()) < bytes)
            generator.AppendRow(block);
        size_t done = 0;
        while (done < block.size()) {
            const ssize_t n = ::write(handle, block.data() + done, block.size() - done);
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
        written += static_cast<int64_t>(block.size());
    }
    ok = ok && ::fsync(handle) == 0;
    ok = (::close(handle) == 0) && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

std::string TCsvGenerator::EnsureBenchFile(int64_t megabytes)
{
    const std::string path = "/tmp/tabulon-bench-" + std::to_string(megabytes) + "mb.csv";
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0 && info.st_size >= megabytes * 1024 * 1024)
        return path;
    return WriteFile(path, megabytes * 1024 * 1024) ? path : std::string();
}
