#pragma once

#include "net/RssFeed.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// One update check: fetches the version-info document, compares its version with the running
// program's and builds the HTML page the messages window shows, with the forum news appended
// when the document could be read.
class TvtnAppUpdater
{
public:
    struct TVersion
    {
        int32_t Major = 0;
        int32_t Minor = 0;
        int32_t Release = 0;
        int32_t Build = 0;
    };

    TvtnAppUpdater();
    ~TvtnAppUpdater();
    TvtnAppUpdater(const TvtnAppUpdater&) = delete;
    TvtnAppUpdater& operator=(const TvtnAppUpdater&) = delete;

    // Where the maker's documents live unless the settings say otherwise.
    static QString DefaultHost();
    static QString DefaultVersionInfoUrl();
    static QString DefaultNewsFeedUrl();

    // The whole page. Raises EvtnError (or a subclass) when the document is not well-formed XML,
    // a version number is not an integer, or the program's own version cannot be read.
    QString CheckForUpdate();
    // 1 when the available version is newer than the installed one, -1 when older, 0 when equal.
    int CompareVersions() const;

    // Parses a version-info document into AvailableVersion, VersionInfoAvailable and DownloadUrl.
    void ReadVersionInfo(const QByteArray& text);
    // The page around a body, with the style sheet.
    static QString PageTemplate(const QString& body);
    // A two-row table: heading, then two paragraphs.
    static QString Box(const QString& prefix, const QString& heading, const QString& first, const QString& second);

    TVersion AvailableVersion;
    TVersion InstalledVersion;
    bool VersionInfoAvailable = false;
    QString DownloadUrl;
    QString PageBody;
    QString ProductName;
    QString NewsFeedUrl;
    QString VersionInfoUrl;

    // Reads the running program file's version; replaced by tests. Raises on an unreadable file.
    std::function<TVersion()> InstalledVersionReader;

private:
    QByteArray DownloadVersionInfo() const;
    void BuildVersionSection();
    void AppendNews();

    std::unique_ptr<TvtnRssFeed> FNewsReader;
};
