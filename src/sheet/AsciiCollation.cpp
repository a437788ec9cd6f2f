/*
 * Learns, per thread and locale, a byte rank for each of the 128 ASCII characters, so that
 * comparing rank strings orders text as the default collator does. ForDefaultLocale returns null
 * when no such table exists. AppendKey and Prefix build keys from the ranks, dropping ignorable
 * characters (rank 0), and Compare compares two keys. Learn assigns the ranks, then checks them
 * against every string of one and two characters.
 */
#include "sheet/AsciiCollation.h"

#include "sheet/CellText.h"

#include <QLocale>
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

const TAsciiCollation* TAsciiCollation::ForDefaultLocale()
{
    // Each thread keeps its own table, relearnt only when the default locale differs from the one
    // last seen.
    thread_local QLocale locale;
    thread_local std::unique_ptr<TAsciiCollation> table;
    thread_local bool learnt = false;
    const QLocale current;
    if (!learnt || !(current == locale)) {
        locale = current;
        auto candidate = std::unique_ptr<TAsciiCollation>(new TAsciiCollation());
        // A failed learning caches null as well, so it is not retried until the locale changes.
        table = candidate->Learn() ? std::move(candidate) : nullptr;
        learnt = true;
    }
    return table.get();
}

bool TAsciiCollation::IsAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

void TAsciiCollation::AppendKey(std::string_view ascii, std::string& out) const
{
    for (const char c : ascii) {
        const uint8_t rank = FRank[static_cast<unsigned char>(c)];
        if (rank != 0)
            out += char(rank);
    }
}

uint64_t TAsciiCollation::Prefix(std::string_view ascii) const
{
    uint64_t prefix = 0;
    int taken = 0;
    for (size_t i = 0; i < ascii.size() && taken < 8; ++i) {
        const uint8_t rank = FRank[static_cast<unsigned char>(ascii[i])];
        if (rank != 0) {
            // The first eight ranks are packed high byte first and padded with zeros, so ranks 5
            // and 7 give 0x0507000000000000.
            prefix |= uint64_t(rank) << (8 * (7 - taken));
            ++taken;
        }
    }
    return prefix;
}

int TAsciiCollation::Compare(std::string_view a, std::string_view b) const
{
    std::string ka;
    std::string kb;
    AppendKey(a, ka);
    AppendKey(b, kb);
    const int c = ka.compare(kb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool TAsciiCollation::Learn()
{
    const QCollator& collator = DefaultCollator();
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };

    // Ranks of the single characters.
    std::vector<QString> single(128);
    for (int c = 0; c < 128; ++c)
        single[size_t(c)] = QString(QChar(char16_t(c)));
    std::vector<int> order(128);
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps code-point order among characters the collator calls equal.
    std::stable_sort(order.begin(), order.end(),
        [&](int a, int b) { return collator.compare(single[size_t(a)], single[size_t(b)]) < 0; });
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const QString& s = single[size_t(order[i])];
        // Ignorable characters are found in context: the collator answers comparisons with an
        // empty string by length alone.
        if (collator.compare(QStringLiteral("a") + s, QStringLiteral("a")) == 0) {
            FRank[size_t(order[i])] = 0;
            continue;
        }
        // Collator-equal neighbours share a rank, such as 'a' and 'A' if the locale equates them;
        // a new rank starts otherwise or after an ignorable character.
        if (rank == 0 || FRank[size_t(order[i - 1])] == 0 || collator.compare(single[size_t(order[i - 1])], s) != 0)
            ++rank;
        // Ranks must fit in a byte, with 0 reserved for ignorable characters, so more than 255
        // distinct ranks abandon the table.
        if (rank > 255)
            return false;
        FRank[size_t(order[i])] = uint8_t(rank);
    }

    // Every string of one or two characters, ordered by the collator, must be ordered the same
    // way by the keys, equal neighbours included.
    std::vector<std::string> texts;
    texts.reserve(128 + 128 * 128);
    // 128 single characters plus 16384 pairs make 16512 strings.
    for (int a = 0; a < 128; ++a) {
        texts.push_back(std::string(1, char(a)));
        for (int b = 0; b < 128; ++b)
            texts.push_back(std::string { char(a), char(b) });
    }
    std::vector<QString> strings(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        strings[i] = QString::fromLatin1(texts[i].data(), qsizetype(texts[i].size()));
    std::vector<uint32_t> sorted(texts.size());
    std::iota(sorted.begin(), sorted.end(), 0u);
    std::stable_sort(sorted.begin(), sorted.end(),
        [&](uint32_t a, uint32_t b) { return collator.compare(strings[a], strings[b]) < 0; });
    for (size_t i = 1; i < sorted.size(); ++i) {
        const uint32_t a = sorted[i - 1];
        const uint32_t b = sorted[i];
        // Only neighbours in collator order are compared, and any disagreement in sign, equality
        // included, rejects the table.
        if (sign(collator.compare(strings[a], strings[b])) != Compare(texts[a], texts[b]))
            return false;
    }
    return true;
}
