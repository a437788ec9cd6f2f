/*
 * Fetches an RSS document or takes one already in memory, parses it with pugixml and keeps one
 * entry per item element under rss/channel. Both entry points clear the previous items first, so a
 * failure leaves the list empty.
 */
#include "net/RssFeed.h"

#include "core/Errors.h"
#include "net/WebClient.h"

#include <pugixml.hpp>

namespace {

// All character data of an element, whether written as text or as CDATA sections.
QString ElementText(pugi::xml_node node)
{
    QString text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Text and CDATA children are joined in order; nested elements are passed over, so
        // "a<b>x</b>c" gives "ac".
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += QString::fromUtf8(child.value());
    }
    return text;
}

} // namespace

void TvtnRssFeed::Load(const QUrl& url)
{
    FItems.clear();
    const TvtnWebClient::TResponse response = TvtnWebClient().Get(url);
    // Any response that is not 2xx, a redirect included, raises with the client's error text.
    if (!response.Ok)
        throw EvtnError(QStringLiteral("Cannot load the news feed: %1").arg(response.ErrorText));
    LoadFromText(response.Body);
}

void TvtnRssFeed::LoadFromText(const QByteArray& text)
{
    FItems.clear();
    pugi::xml_document doc;
    // No encoding is passed, so pugixml detects it from the document.
    const pugi::xml_parse_result result = doc.load_buffer(text.constData(), static_cast<size_t>(text.size()));
    if (!result)
        throw EvtnError(
            QStringLiteral("The news feed is not well-formed: %1").arg(QString::fromUtf8(result.description())));
    const pugi::xml_node channel = doc.child("rss").child("channel");
    if (!channel)
        throw EvtnError(QStringLiteral("The news feed has no channel."));
    // A missing title, date or description gives an empty string, because a null node has no
    // children.
    for (pugi::xml_node item = channel.child("item"); item; item = item.next_sibling("item"))
        FItems.push_back({ ElementText(item.child("title")), ElementText(item.child("pubDate")),
            ElementText(item.child("description")) });
}
