#pragma once

// Deterministic benchmark data: rows of ten columns shaped like a business export (ids, dates,
// amounts, names, free text). About a third of the values (3.25 in 10) are quoted; some of those hold the
// delimiter, doubled quotes or a line break, so every path of the tokenizer is exercised. The same
// seed gives the same bytes on every machine (own PRNG, no std distributions).
//
// Two contents with the same columns and quoting: ASCII only (the data set of every figure taken
// before the mixed one existed; keep its bytes unchanged), and mixed, where each row comes from one
// of a dozen languages (English, accented Latin, Cyrillic, Greek, Chinese, Japanese, Korean), so
// about a third of all values hold non-ASCII letters in names, places and free text, and some free
// text ends in an emoji. Rows end in CR LF, or in LF when asked (line breaks inside values too).

#include <cstdint>
#include <string>

struct TLocaleWords;

enum class TCsvContent
{
    Ascii,
    Mixed,
};

enum class TCsvLineEnd
{
    CrLf,
    Lf,
};

struct TCsvFlavor
{
    TCsvContent Content = TCsvContent::Ascii;
    TCsvLineEnd LineEnd = TCsvLineEnd::CrLf;
};

class TCsvGenerator
{
public:
    explicit TCsvGenerator(uint64_t seed = 0x7AB01DC5Full, TCsvFlavor flavor = {});

    // Appends one row, with its line end, to out.
    void AppendRow(std::string& out);

    // The first `bytes` bytes' worth of rows (the text ends at a row end, at least `bytes` long).
    static std::string Text(int64_t bytes, TCsvFlavor flavor = {});

    // Writes rows until at least `bytes` bytes are written. Goes through a temporary file in the same
    // folder and renames it, so a half-written file never stays under `path`. False on any failure.
    static bool WriteFile(const std::string& path, int64_t bytes, TCsvFlavor flavor = {});

    // /tmp/tabulon-bench-<megabytes>mb.csv for the ASCII CR LF data; "-mixed" and "-lf" are added
    // before ".csv" for the other flavors.
    static std::string BenchFileName(int64_t megabytes, TCsvFlavor flavor = {});

    // The shared benchmark file of `megabytes` MiB (BenchFileName), generated once when missing.
    // Returns an empty string when it cannot be written.
    static std::string EnsureBenchFile(int64_t megabytes, TCsvFlavor flavor = {});

private:
    uint64_t Next();
    uint64_t Below(uint64_t bound) { return Next() % bound; }
    void AppendWord(std::string& out);
    void AppendSentence(std::string& out, bool withLineBreak);
    void AppendPlace(std::string& out);
    void AppendName(std::string& out);

    uint64_t FState;
    uint64_t FRow = 0;
    TCsvFlavor FFlavor;
    const char* FLineEnd;
    // The language of the current row; null for the ASCII content.
    const TLocaleWords* FLocale = nullptr;
};
