#pragma once

// The process-wide settings object: the bag and the XML file it is loaded from and saved to.
//
// File format (written byte for byte): UTF-8 BOM, <?xml version="1.0" encoding="UTF-8"?>, root
// "configuration" with one "settings" element holding one self-closing <add name=".." value=".."/>
// per entry, lines ended by CR LF, two spaces per nesting level, and exactly five escapes
// (& < > ' "). Control characters that XML 1.0 forbids are carried by a private escape that the
// reader undoes, so every character code 0..255 survives (see AppSettings.cpp). An empty bag
// writes "  <settings>" and "  </settings>" on two lines.

#include "core/PropertyBag.h"

#include <QString>
#include <memory>

enum class TvtnSettingsMode
{
    PerUser, // AppDataFolder()/<maker>/<product>/<executable file name>.config
    NextToExecutable, // <executable path>.config
};

class TvtnAppSettings
{
public:
    explicit TvtnAppSettings(const QString& fileName);

    const QString& FileName() const { return FFileName; }
    TvtnPropertyBag& Bag() { return FBag; }
    const TvtnPropertyBag& Bag() const { return FBag; }

    // Reads the file; a missing, unreadable or malformed file leaves the bag unchanged, silently.
    void Load();
    // Writes the whole bag, replacing the file without ever leaving it half-written: a temporary
    // file in the same folder, synced, given the old file's mode, renamed over it (over the target
    // of a symlink). Raises EWriteError (an EFileError) naming the file and the reason.
    void Save() const;

    // The exact bytes Save writes, and the parser Load uses (for tests and fuzzing).
    QByteArray ToXml() const;
    // Adds the document's entries to the bag. Returns false when the text is not XML or has no
    // "settings" element under its root; the bag is then unchanged.
    bool LoadFromXml(const QByteArray& data);

    // The file for a mode. Without a home folder there is no per-user folder, and PerUser gives
    // the NextToExecutable file instead.
    static QString SettingsFileName(TvtnSettingsMode mode, const QString& maker, const QString& product);

private:
    QString FFileName;
    TvtnPropertyBag FBag;
};

// Creates and loads the process-wide instance on the first call (creating the folder); later calls
// return the existing instance unchanged.
TvtnAppSettings& InitAppSettings(TvtnSettingsMode mode, const QString& maker, const QString& product);
// Uses an explicit file instead (tabulon-cli --settings, tests). Replaces any existing instance.
TvtnAppSettings& InitAppSettingsFromFile(const QString& fileName);
// The instance; initialized next to the executable when nobody initialized it before.
TvtnAppSettings& AppSettings();
// Drops the process-wide instance (tests only).
void ResetAppSettings();
