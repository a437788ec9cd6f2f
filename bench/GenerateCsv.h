#pragma once

// Deterministic benchmark data: rows of ten columns shaped like a business export (ids, dates,
// amounts, names, free text). About a third of the values (3.25 in 10) are quoted; some of those hold the
// delimiter, doubled quotes or a line break, so every path of the tokenizer is exercised. The same
// seed gives the same bytes on every machine (own PRNG, no std distributions).

#include <cstdint>
#include <string>

class TCsvGenerator
{
public:
    explicit TCsvGenerator(uint64_t seed = 0x7AB01DC5Full);

    // Appends one row, ended by CR LF, to out.
    void AppendRow(std::string& out);

    // The first `bytes` bytes' worth of rows (the text ends at a row end, at least `bytes` long).
    static std::string Text(int64_t bytes);

    // Writes rows until at least `bytes` bytes are written. Goes through a temporary file in the same
    // folder and renames it, so a half-written file never stays under `path`. False on any failure.
    static bool WriteFile(const std::string& path, int64_t bytes);

    // The shared benchmark file of `megabytes` MiB under /tmp, generated once when missing.
    // Returns an empty string when it cannot be written.
    static std::string EnsureBenchFile(int64_t megabytes);

private:
    uint64_t Next();
    uint64_t Below(uint64_t bound) { return Next() % bound; }
    void AppendWord(std::string& out);
    void AppendSentence(std::string& out, bool withLineBreak);

    uint64_t FState;
    uint64_t FRow = 0;
};
