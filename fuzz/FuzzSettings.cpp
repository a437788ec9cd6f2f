// libFuzzer target for the settings reader: any bytes may be handed to LoadFromXml. What loads
// must survive the writer: saving the bag and reading it back gives the same entries, and saving
// again gives the same bytes. A rejected input must leave the bag empty.

#include "core/AppSettings.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TvtnAppSettings first(QStringLiteral("fuzz.config"));
    if (!first.LoadFromXml(input)) {
        if (first.Bag().Count() != 0)
            std::abort();
        return 0;
    }
    const QByteArray written = first.ToXml();
    TvtnAppSettings second(QStringLiteral("fuzz.config"));
    if (!second.LoadFromXml(written))
        std::abort();
    if (second.Bag().Entries() != first.Bag().Entries())
        std::abort();
    if (second.ToXml() != written)
        std::abort();
    return 0;
}
