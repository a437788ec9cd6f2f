// Design note: the CSV tokenizer.
//
// The rules are those of a byte-at-a-time machine with four states (start of value, unquoted,
// quoted, quote seen inside quotes) that looks one byte ahead. Its odd corners are deliberate and
// kept exactly: a quote opens a quoted value only as the first byte of a value; a closing quote
// followed by anything but the delimiter, a second quote or a line end turns the whole value into
// literal text that keeps both quotes (Q + S + Q + c, with S as collapsed so far); nothing is
// trimmed; CR, LF and CR LF each end a row and LF CR ends two; an empty line is a row of zero
// values; a quoted value still open at the end of the input keeps what was gathered.
//
// Running that machine per byte through a stream is slow, so this one works on runs instead:
// - Every byte is classified once through a 256-entry table (ordinary, delimiter, quote, line end;
//   a byte may be delimiter and quote at once). The states only look at the byte that ends a run.
// - Runs are found with 16-byte SSE2 compares (three for unquoted text: delimiter, CR, LF; one for
//   quoted text), with a table loop where SSE2 is missing. The read buffer carries padding, so a
//   block load may run past the valid bytes; hits past the end are ignored.
// - A value is recorded as an offset and length into the read buffer. Only values whose text
//   differs from their bytes in the file (doubled quotes collapsed, the literal rewrite after such
//   a collapse) are copied, into a per-row scratch string. No byte is appended one at a time.
// - Input arrives in chunks (1 MiB by default). Everything about the row being read is kept
//   relative to the row's first byte, so when a row runs past the end of the buffer the partial row
//   is moved to the front (the buffer doubles for rows longer than it), more input is read, and the
//   machine resumes at the byte where it stopped. No byte is looked at twice and the result does
//   not depend on where the chunk boundaries fall; tests force them at every position.
// - Configurations where the delimiter or quote character is CR or LF behave as the byte machine
//   does: line ends win, so such a delimiter never separates and such a quote never opens.
// - Most rows are plain: every value is either free of quotes or one quoted run (doubled quotes
//   inside allowed). Such a row is read 64 bytes at a time without the states: the block's quotes,
//   delimiters and line ends become bit masks, a prefix XOR over the quote mask marks the bytes
//   inside quotes (a doubled quote closes and reopens, so it needs no care), and the separators
//   outside them are walked bit by bit. Anything else (a quote inside a value, text after a
//   closing quote, an empty line, a row that runs past the buffer) shows in the masks, and the
//   row is then read again from its first byte by the machine above, so both paths give the same
//   rows.

#include "csv/CsvTokenizer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The block reader has an AVX2 build as well, chosen at run time, where GCC builds it (its target
// pragma makes the second build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TABULON_AVX2_BLOCKS 1
#include <immintrin.h>
#endif

namespace {
constexpr unsigned char ClassDelimiter = 1;
constexpr unsigned char ClassQuote = 2;
constexpr unsigned char ClassLineEnd = 4;

// Bytes after the valid data that block loads (and the copies behind ValuesPadded) may touch.
constexpr int64_t Padding = 64;

enum TState
{
    sRowStart,
    sField, // at the first byte of a value (known to exist and not to be a line end)
    sUnquoted,
    sAfterDelimiter,
    sQuoted,
    sQuoteSeen, // just past a quote inside a quoted value
    sLineEnd, // at the CR or LF that ends the row
};

// Finds the next byte that ends a run. Built once per row, so the compare vectors live in
// registers rather than being rebuilt from members for every value. splats holds 16 copies of the
// delimiter, then 16 of the quote, so that building costs two loads.
class TRunScanner
{
public:
    TRunScanner(char delimiter, char quote, const bool* stopUnquoted, const char* splats)
#if defined(__SSE2__)
        : FDelimiter(_mm_load_si128(reinterpret_cast<const __m128i*>(splats)))
        , FCr(_mm_set1_epi8('\r'))
        , FLf(_mm_set1_epi8('\n'))
        , FQuote(_mm_load_si128(reinterpret_cast<const __m128i*>(splats + 16)))
    {
        (void)delimiter;
        (void)quote;
        (void)stopUnquoted;
    }
#else
        : FStopUnquoted(stopUnquoted)
        , FQuote(quote)
    {
        (void)delimiter;
        (void)splats;
    }
#endif

    // The first delimiter, CR or LF at or after i; end if none. May load up to 15 bytes past end.
    int64_t Unquoted(const char* row, int64_t i, int64_t end) const
    {
#if defined(__SSE2__)
        while (i < end) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const __m128i hits
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, FDelimiter), _mm_cmpeq_epi8(block, FCr)),
                    _mm_cmpeq_epi8(block, FLf));
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0)
                return std::min(i + __builtin_ctz(static_cast<unsigned>(mask)), end);
            i += 16;
        }
        return end;
#else
        while (i < end && !FStopUnquoted[static_cast<unsigned char>(row[i])])
            ++i;
        return i;
#endif
    }

    // The first quote character at or after i; end if none.
    int64_t Quote(const char* row, int64_t i, int64_t end) const
    {
#if defined(__SSE2__)
        while (i < end) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, FQuote));
            if (mask != 0)
                return std::min(i + __builtin_ctz(static_cast<unsigned>(mask)), end);
            i += 16;
        }
        return end;
#else
        while (i < end && row[i] != FQuote)
            ++i;
        return i;
#endif
    }

private:
#if defined(__SSE2__)
    __m128i FDelimiter;
    __m128i FCr;
    __m128i FLf;
    __m128i FQuote;
#else
    const bool* FStopUnquoted;
    char FQuote;
#endif
};

// The number of set bits. Without a POPCNT target the builtin becomes a library call; this is a
// handful of instructions either way.
inline size_t BitCount(uint64_t x)
{
#if defined(__POPCNT__)
    return static_cast<size_t>(__builtin_popcountll(x));
#else
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<size_t>((x * 0x0101010101010101u) >> 56);
#endif
}

// Bit k of the result: the XOR of bits 0 to k of x. Over a quote mask: set from an opening quote
// up to, not including, its closing quote.
inline uint64_t PrefixXor(uint64_t x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}
// What the block reader returns: the row's length (0: not read), whether a quoted value holds a
// doubled quote, whether every byte is ASCII.
struct TPlainRow
{
    int64_t Length = 0;
    bool Doubled = false;
    bool Ascii = false;
};

} // namespace

// The block reader for the baseline instruction set: SSE2 where there is SSE2, bytes otherwise.
// splats: 16 copies of the delimiter, then 16 of the quote.
namespace baseline {
namespace {
class TMasker
{
public:
    explicit TMasker(const char* splats)
#if defined(__SSE2__)
        : FDelimiter(_mm_load_si128(reinterpret_cast<const __m128i*>(splats)))
        , FQuote(_mm_load_si128(reinterpret_cast<const __m128i*>(splats + 16)))
#else
        : FDelimiter(splats[0])
        , FQuote(splats[16])
#endif
    {
    }

    // Bit k of each mask: byte p[k] is the quote, the delimiter, CR or LF, or 128 or more. Loads
    // 64 bytes.
    void Masks(const char* p, uint64_t& quotes, uint64_t& delimiters, uint64_t& lineEnds, uint64_t& high) const
    {
        quotes = delimiters = lineEnds = high = 0;
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        for (int k = 0; k < 4; ++k) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const auto bits
                = [](__m128i hits) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hits))); };
            quotes |= bits(_mm_cmpeq_epi8(block, FQuote)) << (16 * k);
            delimiters |= bits(_mm_cmpeq_epi8(block, FDelimiter)) << (16 * k);
            lineEnds |= bits(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))) << (16 * k);
            high |= bits(block) << (16 * k);
        }
#else
        for (int k = 0; k < 64; ++k) {
            const uint64_t bit = uint64_t(1) << k;
            quotes |= p[k] == FQuote ? bit : 0;
            delimiters |= p[k] == FDelimiter ? bit : 0;
            lineEnds |= p[k] == '\r' || p[k] == '\n' ? bit : 0;
            high |= static_cast<unsigned char>(p[k]) >= 0x80 ? bit : 0;
        }
#endif
    }

private:
#if defined(__SSE2__)
    __m128i FDelimiter;
    __m128i FQuote;
#else
    char FDelimiter;
    char FQuote;
#endif
};

#include "csv/PlainRowReader.inc"
} // namespace
} // namespace baseline

#if defined(TABULON_AVX2_BLOCKS)
// The same reader compiled for AVX2: 32 bytes per compare. Used only where the processor has it.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
namespace {
class TMasker
{
public:
    explicit TMasker(const char* splats)
        : FDelimiter(_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(splats))))
        , FQuote(_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(splats + 16))))
    {
    }

    void Masks(const char* p, uint64_t& quotes, uint64_t& delimiters, uint64_t& lineEnds, uint64_t& high) const
    {
        quotes = delimiters = lineEnds = high = 0;
        const __m256i cr = _mm256_set1_epi8('\r');
        const __m256i lf = _mm256_set1_epi8('\n');
        for (int k = 0; k < 2; ++k) {
            const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
            const auto bits
                = [](__m256i hits) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hits))); };
            quotes |= bits(_mm256_cmpeq_epi8(block, FQuote)) << (32 * k);
            delimiters |= bits(_mm256_cmpeq_epi8(block, FDelimiter)) << (32 * k);
            lineEnds |= bits(_mm256_or_si256(_mm256_cmpeq_epi8(block, cr), _mm256_cmpeq_epi8(block, lf))) << (32 * k);
            high |= bits(block) << (32 * k);
        }
    }

private:
    __m256i FDelimiter;
    __m256i FQuote;
};

#include "csv/PlainRowReader.inc"
} // namespace
} // namespace avx2
#pragma GCC pop_options
#endif

namespace {
std::atomic<bool> Avx2Allowed { true };
} // namespace

TCsvTokenizer::TCsvTokenizer()
{
#if defined(TABULON_AVX2_BLOCKS)
    static const bool HasAvx2 = __builtin_cpu_supports("avx2");
    FAvx2 = HasAvx2 && Avx2Allowed.load(std::memory_order_relaxed);
#endif
    Reset({});
}

void TCsvTokenizer::SetAvx2Allowed(bool value)
{
    Avx2Allowed.store(value, std::memory_order_relaxed);
}

void TCsvTokenizer::Reset(TSource source, int64_t sizeHint, int64_t startOffset)
{
    FSource = std::move(source);
    FSizeHint = sizeHint;
    FBase = startOffset;
    FPos = 0;
    FEnd = 0;
    FEof = !FSource;
    FValues.clear();
    FScratch.clear();
    FRowStart = startOffset;
    FRowEnd = startOffset;
    FEndsInOpenQuote = false;
}

void TCsvTokenizer::SetDelimiter(char value)
{
    if (value != FDelimiter) {
        FDelimiter = value;
        FClassesDirty = true;
    }
}

void TCsvTokenizer::SetQuoteChar(char value)
{
    if (value != FQuoteChar) {
        FQuoteChar = value;
        FClassesDirty = true;
    }
}

void TCsvTokenizer::SetChunkSize(int64_t bytes)
{
    FChunkSize = std::max<int64_t>(bytes, 1);
}

void TCsvTokenizer::BuildClasses()
{
    std::memset(FClass, 0, sizeof(FClass));
    FClass[static_cast<unsigned char>(FDelimiter)] |= ClassDelimiter;
    FClass[static_cast<unsigned char>(FQuoteChar)] |= ClassQuote;
    // A line end is a line end whatever else it was configured as.
    FClass[static_cast<unsigned char>('\r')] = ClassLineEnd;
    FClass[static_cast<unsigned char>('\n')] = ClassLineEnd;
    for (int c = 0; c < 256; ++c)
        FStopUnquoted[c] = (FClass[c] & (ClassDelimiter | ClassLineEnd)) != 0;
    std::memset(FSplats, FDelimiter, 16);
    std::memset(FSplats + 16, FQuoteChar, 16);
    // The block reader needs four distinct bytes; other configurations keep to the machine.
    FPlainRows = FDelimiter != FQuoteChar && FClass[static_cast<unsigned char>(FDelimiter)] == ClassDelimiter
        && FClass[static_cast<unsigned char>(FQuoteChar)] == ClassQuote;
    FClassesDirty = false;
}

std::string_view TCsvTokenizer::Value(size_t index) const
{
    const TValueRef& ref = FValues[index];
    if (ref.Offset < 0)
        return { FScratch.data() + (-ref.Offset - 1), static_cast<size_t>(ref.Length) };
    // The row read last starts at FRowStart, which is still inside the buffer.
    return { FBuffer.data() + (FRowStart - FBase) + ref.Offset, static_cast<size_t>(ref.Length) };
}

void TCsvTokenizer::Values(std::vector<std::string_view>& out) const
{
    const size_t count = FValues.size();
    out.resize(count);
    const char* row = FBuffer.data() + (FRowStart - FBase);
    for (size_t i = 0; i < count; ++i) {
        const TValueRef& ref = FValues[i];
        out[i] = ref.Offset >= 0
            ? std::string_view(row + ref.Offset, static_cast<size_t>(ref.Length))
            : std::string_view(FScratch.data() + (-ref.Offset - 1), static_cast<size_t>(ref.Length));
    }
}

bool TCsvTokenizer::Refill()
{
    if (FEof)
        return false;
    // Keep the unfinished row; it moves to the front so its relative offsets stay valid.
    const int64_t keep = FEnd - FPos;
    if (FPos > 0) {
        if (keep > 0)
            std::memmove(FBuffer.data(), FBuffer.data() + FPos, static_cast<size_t>(keep));
        FBase += FPos;
        FPos = 0;
        FEnd = keep;
    }
    int64_t want = FChunkSize;
    if (FSizeHint >= 0)
        want = std::clamp<int64_t>(FSizeHint - (FBase + FEnd), 1, FChunkSize); // 1: to see the end
    if (FCapacity - FEnd < want) {
        FCapacity = std::max(FCapacity * 2, FEnd + want);
        FBuffer.resize(static_cast<size_t>(FCapacity + Padding));
    }
    const int64_t got = FSource(FBuffer.data() + FEnd, want);
    if (got <= 0) {
        FEof = true;
        return false;
    }
    FEnd += got;
    return true;
}

bool TCsvTokenizer::NextRow()
{
    if (FClassesDirty)
        BuildClasses();
    FValues.clear();
    FScratch.clear();
    while (FPos == FEnd) {
        if (!Refill()) {
            FRowStart = FRowEnd = FBase + FPos;
            return false;
        }
    }
    return ParseRow();
}

int64_t TCsvTokenizer::ParsePlainRow(const char* row, int64_t end)
{
    // An empty line, or one that starts with the LF of a CR LF cut by the buffer: the machine.
    if (FClass[static_cast<unsigned char>(row[0])] & ClassLineEnd)
        return 0;
#if defined(TABULON_AVX2_BLOCKS)
    const TPlainRow plain
        = FAvx2 ? avx2::ReadPlainRow(row, end, FSplats, FValues) : baseline::ReadPlainRow(row, end, FSplats, FValues);
#else
    const TPlainRow plain = baseline::ReadPlainRow(row, end, FSplats, FValues);
#endif
    if (plain.Length == 0)
        return 0;
    if (plain.Doubled)
        CollapseDoubledQuotes(row);
    FRowAscii = plain.Ascii;
    return plain.Length;
}

void TCsvTokenizer::CollapseDoubledQuotes(const char* row)
{
    const char quote = FQuoteChar;
    for (TValueRef& ref : FValues) {
        // A quoted value's text starts just past its opening quote.
        if (ref.Offset == 0 || row[ref.Offset - 1] != quote)
            continue;
        const char* text = row + ref.Offset;
        const char* stop = text + ref.Length;
        const char* pair = static_cast<const char*>(std::memchr(text, quote, static_cast<size_t>(ref.Length)));
        if (pair == nullptr)
            continue;
        const auto scratchStart = static_cast<int64_t>(FScratch.size());
        while (pair != nullptr) {
            // Keep the first quote of the pair, skip the second.
            FScratch.append(text, static_cast<size_t>(pair + 1 - text));
            text = pair + 2;
            pair = static_cast<const char*>(std::memchr(text, quote, static_cast<size_t>(stop - text)));
        }
        FScratch.append(text, static_cast<size_t>(stop - text));
        ref = { -scratchStart - 1, static_cast<int64_t>(FScratch.size()) - scratchStart };
    }
}

bool TCsvTokenizer::ParseRow()
{
    if (FPlainRows) {
        const int64_t length = ParsePlainRow(FBuffer.data() + FPos, FEnd - FPos);
        if (length > 0) {
            FRowStart = FBase + FPos;
            FPos += length;
            FRowEnd = FBase + FPos;
            return true;
        }
        FValues.clear();
    }
    FRowAscii = false; // not looked at
    const TRunScanner scanner(FDelimiter, FQuoteChar, FStopUnquoted, FSplats);
    TState state = sRowStart;
    int64_t i = 0; // next byte, relative to the row's first byte
    int64_t start = 0; // first byte of the value (buffer values)
    bool inScratch = false; // the value is being built in FScratch
    int64_t scratchStart = 0; // where the value begins in FScratch
    int64_t segment = 0; // first input byte not yet copied to FScratch

    const auto addBuffer = [this](int64_t offset, int64_t length) { FValues.push_back({ offset, length }); };
    const auto addScratch = [this, &scratchStart]() {
        FValues.push_back({ -scratchStart - 1, static_cast<int64_t>(FScratch.size()) - scratchStart });
    };

    for (;;) {
        const char* row = FBuffer.data() + FPos;
        const int64_t end = FEnd - FPos;
        bool more = false; // the row goes on past the bytes in the buffer
        bool done = false;
        while (!more && !done) {
            switch (state) {
            case sRowStart:
                if (i == end) {
                    more = true; // NextRow saw input, so this is only a refill after a move
                } else if (FClass[static_cast<unsigned char>(row[i])] & ClassLineEnd) {
                    state = sLineEnd; // an empty line: zero values
                } else {
                    state = sField;
                }
                break;

            // The common path runs straight through: after a delimiter, into the next value,
            // into the scan of its unquoted text.
            case sAfterDelimiter:
                if (i == end) {
                    if (!FEof) {
                        more = true;
                        break;
                    }
                    addBuffer(i, 0); // a delimiter last in the input ends with an empty value
                    done = true;
                    break;
                }
                if (FClass[static_cast<unsigned char>(row[i])] & ClassLineEnd) {
                    addBuffer(i, 0);
                    state = sLineEnd;
                    break;
                }
                state = sField;
                [[fallthrough]];

            case sField: {
                const unsigned char cls = FClass[static_cast<unsigned char>(row[i])];
                if (cls & ClassQuote) {
                    ++i;
                    start = i;
                    inScratch = false;
                    state = sQuoted;
                    break;
                }
                if (cls & ClassDelimiter) {
                    addBuffer(i, 0);
                    ++i;
                    state = sAfterDelimiter;
                    break;
                }
                start = i;
                inScratch = false;
                ++i;
                state = sUnquoted;
                [[fallthrough]];
            }

            case sUnquoted:
                i = scanner.Unquoted(row, i, end);
                if (i == end && !FEof) {
                    more = true;
                    break;
                }
                if (inScratch) {
                    FScratch.append(row + segment, static_cast<size_t>(i - segment));
                    addScratch();
                } else {
                    addBuffer(start, i - start);
                }
                if (i == end) {
                    done = true; // the input ends without a line end
                } else if (FClass[static_cast<unsigned char>(row[i])] & ClassLineEnd) {
                    state = sLineEnd;
                } else {
                    ++i;
                    state = sAfterDelimiter;
                }
                break;

            case sQuoted:
                i = scanner.Quote(row, i, end);
                if (i == end) {
                    if (!FEof) {
                        more = true;
                        break;
                    }
                    // Still open at the end of the input: keep what was gathered.
                    FEndsInOpenQuote = true;
                    if (inScratch) {
                        FScratch.append(row + segment, static_cast<size_t>(i - segment));
                        addScratch();
                    } else {
                        addBuffer(start, i - start);
                    }
                    done = true;
                    break;
                }
                ++i;
                state = sQuoteSeen;
                break;

            case sQuoteSeen: {
                // row[i - 1] is the quote; the value's text so far ends before it.
                if (i == end && !FEof) {
                    more = true;
                    break;
                }
                const unsigned char cls = i == end ? ClassLineEnd : FClass[static_cast<unsigned char>(row[i])];
                if (cls & (ClassLineEnd | ClassDelimiter)) {
                    // Closing quote. The delimiter test comes before the doubled-quote test, which
                    // matters when the delimiter and the quote are the same byte.
                    if (inScratch) {
                        FScratch.append(row + segment, static_cast<size_t>(i - 1 - segment));
                        addScratch();
                    } else {
                        addBuffer(start, i - 1 - start);
                    }
                    if (i == end) {
                        done = true;
                    } else if (cls & ClassLineEnd) {
                        state = sLineEnd;
                    } else {
                        ++i;
                        state = sAfterDelimiter;
                    }
                } else if (cls & ClassQuote) {
                    // A doubled quote stands for one: copy the text with the first of the pair.
                    if (!inScratch) {
                        inScratch = true;
                        scratchStart = static_cast<int64_t>(FScratch.size());
                        FScratch.append(row + start, static_cast<size_t>(i - start));
                    } else {
                        FScratch.append(row + segment, static_cast<size_t>(i - segment));
                    }
                    ++i;
                    segment = i;
                    state = sQuoted;
                } else if (!inScratch) {
                    // Literal text: quote, text, quote and this byte are exactly the input from
                    // the opening quote on, so the value simply widens to start there.
                    --start;
                    ++i;
                    state = sUnquoted;
                } else {
                    FScratch.append(row + segment, static_cast<size_t>(i - 1 - segment));
                    FScratch.insert(FScratch.begin() + scratchStart, FQuoteChar);
                    FScratch += FQuoteChar;
                    FScratch += row[i];
                    ++i;
                    segment = i;
                    state = sUnquoted;
                }
                break;
            }

            case sLineEnd:
                if (row[i] == '\n') {
                    ++i;
                    done = true;
                } else if (i + 1 < end) {
                    i += row[i + 1] == '\n' ? 2 : 1;
                    done = true;
                } else if (FEof) {
                    ++i;
                    done = true;
                } else {
                    more = true;
                }
                break;
            }
        }
        if (done)
            break;
        // Out of bytes in the middle of the row; at the end of the input the states above finish
        // the row themselves, so Refill only fails here for a source that ran dry.
        if (!Refill() && state == sRowStart)
            return false;
    }

    FRowStart = FBase + FPos;
    FPos += i;
    FRowEnd = FBase + FPos;
    return true;
}
