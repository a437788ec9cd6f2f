#pragma once

#include <QString>
#include <QUrl>
#include <vector>

// Reads the items of an RSS 2.0 feed: per item, in feed order, its title, publication date and
// description as the feed delivers them (markup inside them is kept).
class TvtnRssFeed
{
public:
    struct TItem
    {
        QString Title;
        QString PubDate;
        QString Description;
    };

    // Downloads and parses the feed. Raises EvtnError when it cannot be fetched or is not a
    // well-formed feed; Items() is then empty.
    void Load(const QUrl& url);
    // Parses a feed document already in memory; raises like Load.
    void LoadFromText(const QByteArray& text);

    int ItemCount() const { return static_cast<int>(FItems.size()); }
    const TItem& Item(int index) const { return FItems.at(static_cast<size_t>(index)); }

private:
    std::vector<TItem> FItems;
};
