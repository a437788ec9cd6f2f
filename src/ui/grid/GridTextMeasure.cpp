#include "ui/grid/GridTextMeasure.h"

#include <QChar>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct TvtnGridTextMeasure::TShared
{
    uint64_t Id = 0; // never reused, unlike an address: names this measure's caches on every thread
    QString FontDescription;
};

namespace {

// Qt lays text out in 1/64 pixel and rounds the sum once; so do we.
constexpr int32_t UnitShift = 6;

constexpr char32_t ZeroWidthJoiner = 0x200D;

int32_t ToUnits(qreal pixels)
{
    return static_cast<int32_t>(std::lround(pixels * (1 << UnitShift)));
}

int32_t ToPixels(int64_t units)
{
    // Half up, as QFixed rounds.
    const int64_t pixels = (units + (1 << (UnitShift - 1))) >> UnitShift;
    return pixels > INT32_MAX ? INT32_MAX : pixels < 0 ? 0 : static_cast<int32_t>(pixels);
}

// Scripts whose characters Qt lays out one by one with the advance each has on its own (checked
// code point by code point against whole-text layout). Every other script is shaped.
bool IsSimpleScript(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Hangul:
    case QChar::Script_Braille:
        return true;
    default:
        return false;
    }
}

// Characters that change the character before them: combining marks, variation selectors, emoji
// modifiers and tags, the keycap, the joiner (which also takes in the character after it). The
// cluster they make with it is shaped on its own.
bool ExtendsCluster(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    return cp == ZeroWidthJoiner || (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F);
}

bool IsRegionalIndicator(char32_t cp)
{
    return cp >= 0x1F1E6 && cp <= 0x1F1FF; // a pair of them is a flag
}

// Characters whose width depends on the whole text: the text is shaped.
bool NeedsShaping(char32_t cp)
{
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return true; // a lone surrogate (UTF-16 documents keep them)
    switch (QChar::direction(cp)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        break;
    }
    if (cp == 0x200C || cp == 0xFFFC) // the non-joiner; an inline object
        return true;
    if (QChar::category(cp) == QChar::Mark_SpacingCombining)
        return true; // vowel signs and the like, which reorder and reshape
    if ((cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0xA960 && cp <= 0xA97F) || (cp >= 0xD7B0 && cp <= 0xD7FF))
        return true; // conjoining Hangul jamo compose into syllables
    if ((cp >= 0x02E5 && cp <= 0x02E9) || (cp >= 0xA708 && cp <= 0xA716))
        return true; // tone letters join into contours
    const QChar::Script script = QChar::script(cp);
    return script > QChar::Script_Common && !IsSimpleScript(script);
}

const std::array<char16_t, 256>& Windows1252Characters()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> characters {};
        for (size_t byte = 0; byte < characters.size(); ++byte)
            characters[byte] = Windows1252ToUnicode(static_cast<unsigned char>(byte));
        return characters;
    }();
    return table;
}

// What a code point does in a sum. Zero (Unknown) is a cache entry not filled yet.
enum class TKind : uint8_t
{
    Unknown,
    Common, // digits, spaces, punctuation the grid's face has: drawn with the run's font
    CommonFallback, // the same, drawn by a fallback face, which may depend on the run's script
    Strong, // a letter of a script: starts or continues a run of its script
    Transparent, // zero width and invisible to kerning (soft hyphen, zero width space)
    Tab,
    Stop,
    Extend, // joins the cluster of the character before
    Regional, // a regional indicator: starts a cluster, with the next one if it is one too
    Shape, // the whole text is shaped
};

// How the run a character is in draws the digits, spaces and punctuation in it. Qt splits a text
// into runs of one script; characters of no script join the run of the letter before them, or of
// the first letter when they come before any.
enum class TGroup : uint8_t
{
    Unknown,
    Common, // as text of no script (Latin draws so too)
    SamePrimary, // with the grid's face, but with fallback faces chosen for the script
    OtherPrimary, // with a face of the script's (Japanese kana, Hangul: a CJK face)
    Leading, // no letter yet: which run the characters so far join is not known
};

// What came before the first letter, which its run decides how to draw.
constexpr uint8_t LeadingCommon = 1;
constexpr uint8_t LeadingFallback = 2;

struct TEntry
{
    int32_t Advance = 0; // in 1/64 pixel
    uint16_t Class = 0; // kerning class; 0 for none
    uint8_t Script = 0; // of a Strong entry; 0 for any other
    // The entry just adds Advance and its kerning in a run of group MaxGroup or lower (and of its
    // own script, for a Strong entry); anything else takes the slow path.
    TGroup MaxGroup = TGroup::Unknown;
    TKind Kind = TKind::Unknown;
};

// A sum in progress.
struct TSum
{
    int64_t Width = 0;
    int64_t BaseWidth = -1; // what Base added, while a cluster may still take it in; else -1
    char32_t Base = 0; // the character before
    uint16_t Previous = 0; // its kerning class
    uint8_t RunScript = 0;
    TGroup RunGroup = TGroup::Leading;
    uint8_t Leading = 0; // LeadingCommon, LeadingFallback
};

// A word and the space after it, added in a given state: what it adds and the state it leaves.
// Text repeats its words far more than whole values, so the sum of a word met before is looked
// up instead of taken character by character. Only words that every character added on the fast
// path are kept: that path depends on nothing but the state and the bytes.
constexpr size_t MinSegment = 4;
constexpr size_t MaxSegment = 34;
constexpr size_t SegmentSlots = 4096;

// One cache line per slot: a slot is read for every word, and most of them are elsewhere.
struct alignas(64) TSegment
{
    uint64_t Hash = 0;
    uint32_t State = 0; // the state added in, as StateKey gives it
    int32_t Width = 0; // what the segment adds
    // The state it leaves (see TSum).
    int32_t BaseWidth = 0;
    char32_t Base = 0;
    uint16_t Previous = 0;
    uint8_t RunScript = 0;
    TGroup RunGroup = TGroup::Leading;
    uint8_t Leading = 0;
    uint8_t Length = 0; // 0: an empty slot
    char Bytes[MaxSegment] {};
};
static_assert(sizeof(TSegment) == 64);

// What of a sum the fast path reads: the kerning class before, the run and what led into it.
uint32_t StateKey(const TSum& sum)
{
    return uint32_t(sum.Previous) | uint32_t(sum.RunScript) << 16 | uint32_t(sum.RunGroup) << 24
        | uint32_t(sum.Leading) << 28;
}

// Hashes length bytes at p[start], reading whole words; the text is readable from its start.
uint64_t SegmentHash(const unsigned char* p, size_t start, size_t length, uint64_t state)
{
    uint64_t hash = (state ^ length) * 0x9E3779B97F4A7C15u;
    size_t i = start;
    const size_t end = start + length;
    uint64_t word;
    for (; i + 8 <= end; i += 8) {
        std::memcpy(&word, p + i, 8);
        hash = ((hash << 23 | hash >> 41) ^ word) * 0xC2B2AE3D27D4EB4Fu;
    }
    if (i < end) {
        if (end >= 8) {
            std::memcpy(&word, p + end - 8, 8);
            word >>= 8 * (8 - (end - i)); // the bytes already hashed shifted out
        } else {
            word = 0;
            std::memcpy(&word, p + i, end - i);
        }
        hash = ((hash << 23 | hash >> 41) ^ word) * 0xC2B2AE3D27D4EB4Fu;
    }
    return hash ^ (hash >> 29);
}

enum class TFeed
{
    More,
    Stopped,
    Shape,
};

constexpr size_t ChunkPoints = 1024;
constexpr size_t PageCount = 0x110000 >> 8;
// Kerning classes: the first characters of the grid's own face that a thread meets. The kerning
// of each pair is kept in one table of MaxClasses x MaxClasses, biased so that zero (memory the
// system has not handed out yet) means not measured: only the pages of pairs met take memory.
constexpr uint32_t MaxClasses = 2048;
constexpr int32_t KernBias = 0x4000;

// The pairs are laid out in Z order (the bits of both classes interleaved), so that the pairs of
// the first classes met, which are most of the text, share a few pages and cache lines instead of
// one page per class.
constexpr std::array<uint32_t, MaxClasses> MakeSpreadBits()
{
    std::array<uint32_t, MaxClasses> spread {};
    for (uint32_t value = 0; value < MaxClasses; ++value)
        for (uint32_t bit = 0; (value >> bit) != 0; ++bit)
            spread[value] |= ((value >> bit) & 1u) << (2 * bit);
    return spread;
}
constexpr std::array<uint32_t, MaxClasses> SpreadBits = MakeSpreadBits();

uint32_t KernIndex(uint32_t before, uint32_t after)
{
    return SpreadBits[before] << 1 | SpreadBits[after];
}
constexpr int32_t UnusableAdvance = -1;

using TPage = std::array<TEntry, 256>;

// Where nothing is cached yet: the fast path reads it instead of testing for a missing page (an
// Unknown entry never takes the fast path).
constexpr TPage EmptyPage {};

struct TFree
{
    void operator()(uint16_t* memory) const { std::free(memory); }
};

// One thread's copy of the font and its caches for one measure.
class TThreadCache
{
public:
    explicit TThreadCache(const std::shared_ptr<const TvtnGridTextMeasure::TShared>& shared)
        : Id(shared->Id)
        , Owner(shared)
        , FFont(FontFrom(shared->FontDescription))
        , FMetricsF(FFont)
        , FMetrics(FFont)
        , FPrimaryFace(QRawFont::fromFont(FFont))
    {
        FTabStop = ToUnits(FMetricsF.horizontalAdvance(QString(QLatin1Char('\t'))));
        FCommonDigitFace = FaceAt(QStringLiteral("0"), 0);
        FClassCharacters.push_back(0); // class 0: none
        FPageOf.fill(&EmptyPage);
        // Large enough to come from the system as pages mapped on first touch.
        FKerns.reset(static_cast<uint16_t*>(std::calloc(size_t(MaxClasses) * MaxClasses, sizeof(uint16_t))));
        if (!FKerns)
            throw std::bad_alloc();
    }

    const uint64_t Id;
    const std::weak_ptr<const TvtnGridTextMeasure::TShared> Owner;
    std::array<char32_t, ChunkPoints> Points {};

    // Decodes UTF-8 from pos and adds its characters as they come, which takes no buffer and no
    // second pass. Stops at the end, or at the first character that needs the ones around it (a
    // cluster, the end mark) with pos at it, or where the text turns out to be no valid UTF-8
    // (valid false; checked as IsValidUtf8 does: no overlong forms, surrogates or values above
    // U+10FFFF). Shape: the text must be shaped.
    TFeed AddUtf8(TSum& sum, std::string_view text, size_t& pos, bool& valid)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const size_t size = text.size();
        const auto follows = [p](size_t index) { return (p[index] & 0xC0) == 0x80; };
        TSum local = sum; // in registers: through memory, each character would wait for the last
        valid = true;
        size_t segmentEnd = pos; // a new segment starts where one ends
        TSegment* segment = nullptr; // where the segment being added goes, if it may be kept
        uint64_t segmentHash = 0;
        uint32_t segmentState = 0;
        size_t segmentStart = 0;
        int64_t segmentStartWidth = 0;
        while (pos < size) {
            if (pos == segmentEnd) {
                const void* space = std::memchr(p + pos, ' ', size - pos);
                segmentEnd = space != nullptr ? size_t(static_cast<const unsigned char*>(space) - p) + 1 : size;
                segment = nullptr;
                const size_t length = segmentEnd - pos;
                if (length >= MinSegment && length <= MaxSegment) {
                    segmentState = StateKey(local);
                    segmentHash = SegmentHash(p, pos, length, segmentState);
                    if (!FSegments)
                        FSegments = std::make_unique<TSegment[]>(SegmentSlots);
                    TSegment& slot = FSegments[segmentHash & (SegmentSlots - 1)];
                    if (slot.Hash == segmentHash && slot.State == segmentState && slot.Length == length
                        && std::memcmp(slot.Bytes, p + pos, length) == 0) {
                        local.Width += slot.Width;
                        local.BaseWidth = slot.BaseWidth;
                        local.Base = slot.Base;
                        local.Previous = slot.Previous;
                        local.RunScript = slot.RunScript;
                        local.RunGroup = slot.RunGroup;
                        local.Leading = slot.Leading;
                        pos = segmentEnd;
                        continue;
                    }
                    segment = &slot;
                    segmentStart = pos;
                    segmentStartWidth = local.Width;
                }
            }
            const unsigned char lead = p[pos];
            char32_t cp = lead;
            size_t length = 1;
            if (lead >= 0x80) {
                // (Branches per byte: decoding every byte without one, tried, ran at a third of
                // the speed.)
                if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < size && follows(pos + 1)) {
                    cp = char32_t(lead & 0x1F) << 6 | (p[pos + 1] & 0x3Fu);
                    length = 2;
                } else if (lead >= 0xE0 && lead <= 0xEF && pos + 2 < size && follows(pos + 1) && follows(pos + 2)) {
                    cp = char32_t(lead & 0x0F) << 12 | char32_t(p[pos + 1] & 0x3F) << 6 | (p[pos + 2] & 0x3Fu);
                    length = 3;
                } else if (lead >= 0xF0 && lead <= 0xF4 && pos + 3 < size && follows(pos + 1) && follows(pos + 2)
                    && follows(pos + 3)) {
                    cp = char32_t(lead & 0x07) << 18 | char32_t(p[pos + 1] & 0x3F) << 12
                        | char32_t(p[pos + 2] & 0x3F) << 6 | (p[pos + 3] & 0x3Fu);
                    length = 4;
                } else {
                    length = 0;
                }
                const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
                if (length == 0 || cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    valid = false;
                    break;
                }
            }
            if (!AddContinuing(local, cp) && !(StartRun(local, cp) && AddContinuing(local, cp))) [[unlikely]] {
                const TKind kind = Entry(cp).Kind;
                if (kind == TKind::Extend || kind == TKind::Regional || kind == TKind::Stop)
                    break;
                TSum slow = local;
                size_t index = 0;
                if (AddOther(slow, &cp, 1, index, pos == 0, pos + length == size) != TFeed::More) {
                    sum = slow;
                    return TFeed::Shape;
                }
                local = slow;
                segment = nullptr;
            }
            pos += length;
            if (segment != nullptr && pos == segmentEnd) {
                segment->Hash = segmentHash;
                segment->State = segmentState;
                segment->Width = static_cast<int32_t>(local.Width - segmentStartWidth);
                segment->BaseWidth = static_cast<int32_t>(local.BaseWidth);
                segment->Base = local.Base;
                segment->Previous = local.Previous;
                segment->RunScript = local.RunScript;
                segment->RunGroup = local.RunGroup;
                segment->Leading = local.Leading;
                segment->Length = static_cast<uint8_t>(segmentEnd - segmentStart);
                std::memcpy(segment->Bytes, p + segmentStart, segment->Length);
                segment = nullptr;
            }
        }
        sum = local;
        return TFeed::More;
    }

    // Adds the widths of a chunk of a text's code points; atStart, atEnd: whether the chunk begins
    // or ends the text (a cluster must not span two chunks).
    TFeed Feed(TSum& sum, const char32_t* points, size_t count, bool atStart, bool atEnd)
    {
        TSum local = sum; // in registers, as in AddUtf8
        for (size_t i = 0; i < count; ++i) {
            if (AddContinuing(local, points[i]) || (StartRun(local, points[i]) && AddContinuing(local, points[i])))
                [[likely]]
                continue;
            TSum slow = local;
            const TFeed feed = AddOther(slow, points, count, i, atStart && i == 0, atEnd);
            if (feed != TFeed::More) {
                sum = slow;
                return feed;
            }
            local = slow;
        }
        sum = local;
        return TFeed::More;
    }

    int32_t ShapedWidth(const QString& text) const { return FMetrics.horizontalAdvance(text); }

private:
    static QFont FontFrom(const QString& description)
    {
        QFont font;
        font.fromString(description);
        return font;
    }

    // Adds a character that continues the run it is in: one test, no switch. False (nothing
    // added) for any other.
    bool AddContinuing(TSum& sum, char32_t cp)
    {
        const TEntry& entry = (*FPageOf[cp >> 8])[cp & 0xFF];
        if (sum.RunGroup > entry.MaxGroup || (entry.Script != 0 && entry.Script != sum.RunScript))
            return false;
        const uint32_t biased = FKerns[KernIndex(sum.Previous, entry.Class)];
        const int32_t kern = biased != 0 ? int32_t(biased) - KernBias : FillKern(sum.Previous, entry.Class);
        sum.BaseWidth = entry.Advance + kern;
        sum.Width += sum.BaseWidth;
        sum.Base = cp;
        sum.Previous = entry.Class;
        return true;
    }

    // A letter that starts a run of a script met before, with nothing before it that the run could
    // draw otherwise: the run starts here, without the slow path. False (nothing changed) else.
    bool StartRun(TSum& sum, char32_t cp)
    {
        const TEntry& entry = (*FPageOf[cp >> 8])[cp & 0xFF];
        if (entry.Kind != TKind::Strong || FGroups[entry.Script] == TGroup::Unknown)
            return false;
        if (sum.RunGroup == TGroup::Leading) {
            if (sum.Leading != 0)
                return false;
        } else {
            sum.Previous = 0; // runs of different scripts are shaped apart: no kerning across
        }
        sum.RunScript = entry.Script;
        sum.RunGroup = FGroups[entry.Script];
        return true;
    }

    // Everything but a character continuing its run: a character before the first letter, a
    // letter starting a run, a character its run draws with another face, a cluster, a tab, the
    // end mark. May move i on past a cluster. first: the code point is the text's first.
    TFeed AddOther(TSum& sum, const char32_t* points, size_t count, size_t& i, bool first, bool atEnd)
    {
        const char32_t cp = points[i];
        const TEntry& entry = Entry(cp);
        const int64_t before = sum.Width;
        switch (entry.Kind) {
        case TKind::Common:
        case TKind::CommonFallback:
            if (sum.RunGroup == TGroup::Leading || sum.RunGroup <= entry.MaxGroup) {
                // Before the first letter; or continuing its run, met for the first time (the
                // entry was just filled).
                sum.Width += entry.Advance + Kern(sum.Previous, entry.Class);
                sum.Previous = entry.Class;
                if (sum.RunGroup == TGroup::Leading)
                    sum.Leading |= entry.Kind == TKind::Common ? LeadingCommon : LeadingFallback;
            } else {
                // In a run whose script draws it with another face than text of no script does.
                const int32_t advance = InRun(sum.RunScript, &cp, 1);
                if (advance == UnusableAdvance)
                    return TFeed::Shape;
                sum.Width += advance;
                sum.Previous = 0;
            }
            break;
        case TKind::Strong:
            if ((entry.Script != sum.RunScript || sum.RunGroup == TGroup::Leading) && !EnterRun(sum, entry.Script, cp))
                return TFeed::Shape;
            if (sum.RunGroup == TGroup::OtherPrimary) {
                // The script's face, not the grid's: no kerning pairs of ours apply.
                sum.Width += entry.Advance;
                sum.Previous = 0;
                break;
            }
            sum.Width += entry.Advance + Kern(sum.Previous, entry.Class);
            sum.Previous = entry.Class;
            break;
        case TKind::Transparent:
            sum.BaseWidth = -1;
            return TFeed::More;
        case TKind::Tab:
            if (FTabStop <= 0)
                return TFeed::Shape;
            sum.Width = (sum.Width / FTabStop + 1) * FTabStop;
            sum.Previous = 0;
            sum.BaseWidth = -1;
            return TFeed::More;
        case TKind::Stop:
            return TFeed::Stopped;
        case TKind::Extend:
        case TKind::Regional: {
            FCluster.clear();
            if (entry.Kind == TKind::Extend) {
                if (sum.BaseWidth >= 0) {
                    // The character before is measured again, in the cluster.
                    sum.Width -= sum.BaseWidth;
                    FCluster.push_back(sum.Base);
                } else if (!first) {
                    return TFeed::Shape;
                }
            }
            const size_t end = ClusterEnd(points, count, i, entry.Kind == TKind::Regional);
            if (end == count && !atEnd)
                return TFeed::Shape;
            FCluster.append(points + i, end - i);
            if (!AddCluster(sum))
                return TFeed::Shape;
            i = end - 1;
            sum.BaseWidth = -1;
            return TFeed::More;
        }
        case TKind::Shape:
        case TKind::Unknown:
            return TFeed::Shape;
        }
        sum.BaseWidth = sum.Width - before;
        sum.Base = cp;
        return TFeed::More;
    }

    const TEntry& Entry(char32_t cp)
    {
        const TEntry& entry = (*FPageOf[cp >> 8])[cp & 0xFF];
        return entry.Kind != TKind::Unknown ? entry : Fill(cp);
    }

    [[gnu::noinline]] const TEntry& Fill(char32_t cp)
    {
        std::unique_ptr<TPage>& page = FPages[cp >> 8];
        if (!page) {
            page = std::make_unique<TPage>();
            FPageOf[cp >> 8] = page.get();
        }
        TEntry& entry = (*page)[cp & 0xFF];
        if (cp == '\t') {
            entry.Kind = TKind::Tab;
        } else if (cp == 0x9C) {
            entry.Kind = TKind::Stop;
        } else if (NeedsShaping(cp)) {
            entry.Kind = TKind::Shape; // also the marks of those scripts
        } else if (ExtendsCluster(cp)) {
            entry.Kind = TKind::Extend;
        } else if (IsRegionalIndicator(cp)) {
            entry.Kind = TKind::Regional;
        } else {
            // The advance a character has in a text (a line feed has none there, a control its box),
            // which is not always QFontMetrics's advance of the character alone.
            entry.Advance = ToUnits(FMetricsF.horizontalAdvance(QString::fromUcs4(&cp, 1)));
            const QChar::Script script = QChar::script(cp);
            // (QFontMetrics::inFontUcs4 answers for the fallback faces too.)
            const bool own = FPrimaryFace.supportsCharacter(cp);
            if (QChar::category(cp) == QChar::Other_Format && entry.Advance == 0) {
                entry.Kind = TKind::Transparent;
            } else if (script <= QChar::Script_Common) {
                entry.Kind = own ? TKind::Common : TKind::CommonFallback;
                // The grid's face draws it the same in any run of a script that the face serves;
                // a fallback face may change with the script.
                entry.MaxGroup = own ? TGroup::SamePrimary : TGroup::Common;
            } else {
                entry.Kind = TKind::Strong;
                entry.Script = static_cast<uint8_t>(script);
                // In a run drawn with another face than the grid's, a letter the grid's face has
                // would not kern as ours does.
                entry.MaxGroup = own ? TGroup::SamePrimary : TGroup::OtherPrimary;
            }
            // Fallback faces are other runs of glyphs: only the grid's own face kerns here.
            if (own && entry.Kind != TKind::Transparent && FClassCharacters.size() < MaxClasses) {
                entry.Class = static_cast<uint16_t>(FClassCharacters.size());
                FClassCharacters.push_back(cp);
            }
        }
        return entry;
    }

    int32_t Kern(uint32_t before, uint32_t after)
    {
        const uint32_t biased = FKerns[KernIndex(before, after)];
        return biased != 0 ? int32_t(biased) - KernBias : FillKern(before, after);
    }

    [[gnu::noinline]] int32_t FillKern(uint32_t before, uint32_t after)
    {
        int32_t kern = 0;
        if (before != 0 && after != 0) {
            const char32_t pair[2] = { FClassCharacters[before], FClassCharacters[after] };
            kern = Width(pair, 2) - Width(pair, 1) - Width(pair + 1, 1);
            kern = std::clamp(kern, 1 - KernBias, KernBias - 1);
        }
        FKerns[KernIndex(before, after)] = static_cast<uint16_t>(kern + KernBias);
        return kern;
    }

    bool EnterRun(TSum& sum, uint8_t script, char32_t letter)
    {
        const TGroup group = Group(script, letter);
        if (sum.RunGroup == TGroup::Leading) {
            // What came before the first letter is drawn in its run: with the same advances only
            // if the run draws characters of no script as the grid's face and its fallbacks do.
            if (((sum.Leading & LeadingCommon) != 0 && group == TGroup::OtherPrimary)
                || ((sum.Leading & LeadingFallback) != 0 && group != TGroup::Common))
                return false;
        } else {
            // Runs of different scripts are shaped apart: no kerning across.
            sum.Previous = 0;
        }
        sum.RunScript = script;
        sum.RunGroup = group;
        return true;
    }

    // The end of the cluster that the code point at index extends (or starts, for a regional
    // indicator): its marks, modifiers, tags and joined characters.
    size_t ClusterEnd(const char32_t* points, size_t count, size_t index, bool regional)
    {
        size_t end = index;
        const auto take = [&] { end += points[end] == ZeroWidthJoiner && end + 1 < count ? 2 : 1; };
        if (regional) {
            ++end;
            if (end < count && IsRegionalIndicator(points[end]))
                ++end;
        } else {
            take();
        }
        while (end < count && Entry(points[end]).Kind == TKind::Extend)
            take();
        return end;
    }

    // Adds the width of the cluster in FCluster, shaped on its own.
    bool AddCluster(TSum& sum)
    {
        for (const char32_t cp : FCluster)
            if (Entry(cp).Kind == TKind::Shape)
                return false; // a joiner took in a character that needs the whole text
        const bool noScript = sum.RunGroup == TGroup::Common || sum.RunGroup == TGroup::Leading;
        const int32_t width = InRun(noScript ? 0 : sum.RunScript, FCluster.data(), FCluster.size());
        if (width == UnusableAdvance)
            return false;
        if (sum.RunGroup == TGroup::Leading)
            sum.Leading |= LeadingFallback; // its faces may change with the first letter's run
        sum.Width += width;
        sum.Previous = 0;
        return true;
    }

    // The width of a character or cluster inside a run of the script (0: text of no script),
    // measured after the run's first letter; unusable when it is not the same on both sides of
    // that letter (kerning with it). Cached by script and code points.
    int32_t InRun(uint8_t script, const char32_t* points, size_t count)
    {
        // One character (the common case) by a plain key, which hashes faster.
        const uint32_t single = count == 1 ? (uint32_t(script) << 21 | uint32_t(points[0])) : 0;
        if (count == 1) {
            const auto found = FSingleInRun.find(single);
            if (found != FSingleInRun.end())
                return found->second;
        } else {
            FKey.assign(1, char32_t(script));
            FKey.append(points, count);
            const auto found = FInRun.find(FKey);
            if (found != FInRun.end())
                return found->second;
        }
        int32_t width = UnusableAdvance;
        if (script == 0) {
            width = Width(points, qsizetype(count));
        } else {
            const char32_t letter = FLetters[script];
            std::u32string text(1, letter);
            text.append(points, count);
            const int32_t right = Width(text.data(), qsizetype(text.size())) - Width(&letter, 1);
            text.push_back(letter);
            const char32_t letters[2] = { letter, letter };
            const int32_t both = Width(text.data(), qsizetype(text.size())) - Width(letters, 2);
            width = right == both && right >= 0 ? right : UnusableAdvance;
        }
        if (count == 1)
            FSingleInRun.emplace(single, width);
        else
            FInRun.emplace(FKey, width);
        return width;
    }

    TGroup Group(uint8_t script, char32_t letter)
    {
        TGroup& group = FGroups[script];
        if (group != TGroup::Unknown)
            return group;
        FLetters[script] = letter;
        if (script == QChar::Script_Latin) {
            // Qt draws Latin runs with the font of text of no script.
            group = TGroup::Common;
            return group;
        }
        // Which face draws a digit in a run of the script: the grid's, or one of the script's.
        const QString text = QString::fromUcs4(&letter, 1) + QLatin1Char('0');
        const QRawFont face = FaceAt(text, int(text.size()) - 1);
        const bool same = face.familyName() == FCommonDigitFace.familyName()
            && face.styleName() == FCommonDigitFace.styleName() && face.pixelSize() == FCommonDigitFace.pixelSize();
        group = same ? TGroup::SamePrimary : TGroup::OtherPrimary;
        return group;
    }

    // The face that draws the character at index of text.
    QRawFont FaceAt(const QString& text, int index) const
    {
        QTextLayout layout(text, FFont);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns(index, 1);
        return runs.isEmpty() ? QRawFont() : runs.first().rawFont();
    }

    int32_t Width(const char32_t* points, qsizetype count) const
    {
        return ToUnits(FMetricsF.horizontalAdvance(QString::fromUcs4(points, count)));
    }

    QFont FFont;
    QFontMetricsF FMetricsF;
    QFontMetrics FMetrics;
    QRawFont FPrimaryFace;
    int32_t FTabStop = 0;
    QRawFont FCommonDigitFace;
    std::array<const TPage*, PageCount> FPageOf {}; // EmptyPage or the page in FPages
    std::array<std::unique_ptr<TPage>, PageCount> FPages;
    std::vector<char32_t> FClassCharacters; // the character of each kerning class
    std::unique_ptr<uint16_t[], TFree> FKerns; // [KernIndex(before, after)], biased by KernBias
    std::array<TGroup, 256> FGroups {};
    std::array<char32_t, 256> FLetters {}; // the first letter seen of each script
    std::unordered_map<uint32_t, int32_t> FSingleInRun; // by script << 21 | code point
    std::unordered_map<std::u32string, int32_t> FInRun; // by script and code points
    std::u32string FKey;
    std::u32string FCluster;
    std::unique_ptr<TSegment[]> FSegments; // by SegmentHash, made on first use
};

// Every thread's caches, one per live measure it has used.
struct TRegistry
{
    std::vector<std::unique_ptr<TThreadCache>> Caches;
    TThreadCache* Last = nullptr;
};

thread_local TRegistry Registry;

TThreadCache& CacheFor(const std::shared_ptr<const TvtnGridTextMeasure::TShared>& shared)
{
    TRegistry& registry = Registry;
    if (registry.Last != nullptr && registry.Last->Id == shared->Id) [[likely]]
        return *registry.Last;
    for (const auto& cache : registry.Caches) {
        if (cache->Id == shared->Id) {
            registry.Last = cache.get();
            return *cache;
        }
    }
    // Caches of measures that are gone go first.
    std::erase_if(registry.Caches, [](const auto& cache) { return cache->Owner.expired(); });
    registry.Caches.push_back(std::make_unique<TThreadCache>(shared));
    registry.Last = registry.Caches.back().get();
    return *registry.Last;
}

void DropCache(uint64_t id)
{
    TRegistry& registry = Registry;
    if (registry.Last != nullptr && registry.Last->Id == id)
        registry.Last = nullptr;
    std::erase_if(registry.Caches, [id](const auto& cache) { return cache->Id == id; });
}

// UTF-8 as DecodeText reads it, from bytes[pos] into out, up to out's size, stopping at a
// sequence boundary. strict (a UTF-8 document): false as soon as the bytes are not UTF-8.
// Otherwise (the generalized UTF-8 of a UTF-16 document) a surrogate keeps its value and a
// malformed sequence becomes U+FFFD, consuming the bytes DecodeText does.
bool DecodeUtf8(std::string_view bytes, size_t& pos, std::span<char32_t> out, size_t& count, bool strict)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    count = 0;
    while (pos < size && count < out.size()) {
        const unsigned char lead = p[pos];
        if (lead < 0x80) {
            out[count++] = lead;
            ++pos;
            continue;
        }
        size_t length = 0;
        char32_t value = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0Fu;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED && strict)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07u;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        size_t index = 1;
        bool valid = length != 0;
        for (; valid && index < length; ++index) {
            const unsigned char next = pos + index < size ? p[pos + index] : 0;
            if (pos + index >= size || next < (index == 1 ? low : 0x80) || next > (index == 1 ? high : 0xBF)) {
                valid = false;
                break;
            }
            value = (value << 6) | (next & 0x3Fu);
        }
        if (!valid && strict)
            return false;
        out[count++] = valid ? value : 0xFFFD;
        pos += valid ? length : index;
    }
    return true;
}

template <typename TMap> size_t DecodeBytes(std::string_view bytes, size_t& pos, std::span<char32_t> out, TMap map)
{
    const size_t count = std::min(out.size(), bytes.size() - pos);
    for (size_t i = 0; i < count; ++i)
        out[i] = map(static_cast<unsigned char>(bytes[pos + i]));
    pos += count;
    return count;
}

// The widest character that takes one byte in some encoding a document can have (a tab aside).
int32_t WidestSingleByteCharacter(const QFontMetricsF& metrics)
{
    qreal widest = 0;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '\t')
            continue;
        const char32_t characters[2] = { char32_t(byte), Windows1252ToUnicode(static_cast<unsigned char>(byte)) };
        for (const char32_t cp : characters)
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromUcs4(&cp, 1)));
    }
    return int32_t(std::ceil(widest));
}

std::atomic<uint64_t> NextId { 1 };

} // namespace

TvtnGridTextMeasure::TvtnGridTextMeasure(const QFont& font, TEncodingSource encoding)
    : FEncoding(std::move(encoding))
{
    auto shared = std::make_shared<TShared>();
    shared->Id = NextId.fetch_add(1, std::memory_order_relaxed);
    shared->FontDescription = font.toString();
    FShared = std::move(shared);

    const QFontMetricsF metrics(font);
    for (size_t c = 0; c < FAsciiAdvances.size(); ++c) {
        const QChar character(static_cast<char16_t>(c));
        FAsciiAdvances[c] = c == '\t' ? UnsummableAdvance : ToUnits(metrics.horizontalAdvance(QString(character)));
    }
    SetAdvanceUnits(UnitShift, true);

    // A byte is at most one character. One byte: the widest such character of any encoding. A
    // character of two or more UTF-8 bytes may come from any installed face and may be shaped into
    // more than one glyph; none we know of passes two ems per byte (four ems for two bytes). A tab
    // reaches its stop, at most a tab stop away: the bound is at least that.
    const qreal em = std::max<qreal>(QFontInfo(font).pixelSize(), metrics.height());
    const int32_t tabStop = int32_t(std::ceil(metrics.horizontalAdvance(QString(QLatin1Char('\t')))));
    FMaxWidthPerByte = std::max({ WidestSingleByteCharacter(metrics), int32_t(std::ceil(2 * em)), tabStop });
}

TvtnGridTextMeasure::TvtnGridTextMeasure(const TvtnGridTextMeasure& other, TTextEncoding encoding)
    : IvtnTextMeasure(other)
    , FShared(other.FShared)
    , FEncoding([encoding]() { return encoding; })
    , FAsciiAdvances(other.FAsciiAdvances)
    , FMaxWidthPerByte(other.FMaxWidthPerByte)
    , FOwnsCaches(false)
{
}

TvtnGridTextMeasure::~TvtnGridTextMeasure()
{
    // Other threads drop theirs when they end or next meet a measure of their own.
    if (FOwnsCaches)
        DropCache(FShared->Id);
}

std::shared_ptr<const IvtnTextMeasure> TvtnGridTextMeasure::Pinned() const
{
    return std::shared_ptr<const IvtnTextMeasure>(
        new TvtnGridTextMeasure(*this, FEncoding ? FEncoding() : TTextEncoding::Utf8));
}

int32_t TvtnGridTextMeasure::OtherTextWidth(std::string_view text) const
{
    return Width(FEncoding ? FEncoding() : TTextEncoding::Utf8, text);
}

int32_t TvtnGridTextMeasure::Width(TTextEncoding encoding, std::string_view text) const
{
    if (text.empty())
        return 0;
    TThreadCache& cache = CacheFor(FShared);
    const std::span<char32_t> points(cache.Points);
    const bool utf8 = encoding == TTextEncoding::Utf8;
    // A UTF-8 document shows text that is not UTF-8 byte for byte, as Latin-1.
    bool latin1 = encoding == TTextEncoding::Latin1;
    TSum sum;
    size_t pos = 0;
    if (utf8) {
        bool valid = true;
        if (cache.AddUtf8(sum, text, pos, valid) == TFeed::Shape)
            return cache.ShapedWidth(DecodeText(encoding, text));
        if (!valid) {
            latin1 = true;
            sum = TSum();
            pos = 0;
        }
    }
    for (;;) {
        bool restart = false;
        TFeed feed = TFeed::More;
        while (pos < text.size() && feed == TFeed::More) {
            const size_t start = pos;
            size_t count = 0;
            if (latin1) {
                count = DecodeBytes(text, pos, points, [](unsigned char byte) { return char32_t(byte); });
            } else if (encoding == TTextEncoding::Windows1252) {
                const std::array<char16_t, 256>& table = Windows1252Characters();
                count = DecodeBytes(text, pos, points, [&table](unsigned char byte) { return char32_t(table[byte]); });
            } else if (!DecodeUtf8(text, pos, points, count, utf8)) {
                restart = true;
                break;
            }
            feed = cache.Feed(sum, points.data(), count, start == 0, pos == text.size());
        }
        // The rest of a text that stopped early still decides whether it is UTF-8.
        if (!restart && feed == TFeed::Stopped && utf8 && !latin1 && !IsValidUtf8(text.substr(pos)))
            restart = true;
        if (restart) {
            latin1 = true;
            sum = TSum();
            pos = 0;
            continue;
        }
        if (feed == TFeed::Shape)
            return cache.ShapedWidth(DecodeText(encoding, text));
        return ToPixels(sum.Width);
    }
}

std::shared_ptr<const IvtnTextMeasure> MakeGridTextMeasure(const QFont& font, std::function<TTextEncoding()> encoding)
{
    return std::make_shared<TvtnGridTextMeasure>(font, std::move(encoding));
}
