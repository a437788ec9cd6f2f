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

    // Reads the file. A missing file leaves the bag unchanged; so does one that cannot be read or
    // parsed, and LoadProblem() then tells why.
    void Load();
    // Writes the whole bag, replacing the file without ever leaving it half-written: a temporary
    // file in the same folder, synced, renamed over it (over the target of a symlink). A new file
    // gets mode 0600; a replaced one keeps its mode, though never without read and write for its
    // owner. A file that Load could not read or parse is kept first (KeepBrokenFile). Raises
    // EWriteError (an EFileError) naming the file and the reason.
    void Save();

    // Why the last Load found an existing file unusable ("Permission denied", "it is not a valid
    // settings file: ..."); empty when it was read or there was none.
    const QString& LoadProblem() const { return FLoadProblem; }
    // Sets the regular file that Load could not use aside as "<name>.broken-YYYYMMDD-HHMMSS" (in
    // the folder of a symlink's target), so that nothing replaces it. Does nothing when there is
    // no such file, or it has been replaced since. Returns the name it was given (also later);
    // raises EWriteError when it cannot be renamed.
    QString KeepBrokenFile();
    const QString& KeptBrokenFile() const { return FKeptBrokenFile; }
    // What to tell the user about LoadProblem and where the file went; empty without a problem.
    QString LoadProblemMessage() const;

    // The exact bytes Save writes, and the parser Load uses (for tests and fuzzing).
    QByteArray ToXml() const;
    // Adds the document's entries to the bag. Returns false when the text is not XML or has no
    // "settings" element under its root; the bag is then unchanged.
    bool LoadFromXml(const QByteArray& data);

    // The file for a mode. Without a home folder there is no per-user folder, and PerUser gives
    // the NextToExecutable file instead.
    static QString SettingsFileName(TvtnSettingsMode mode, const QString& maker, const QString& product);

private:
    // keep: the file is a regular one (device and inode given), to be kept before a save.
    // The parser of LoadFromXml; reason tells what is wrong when it returns false.
    static bool ParseXml(const QByteArray& data, TvtnPropertyBag& bag, QString& reason);
    void NoteLoadProblem(
        const QString& reason, bool keep = false, unsigned long long device = 0, unsigned long long inode = 0);

    QString FFileName;
    TvtnPropertyBag FBag;
    QString FLoadProblem;
    // The unusable regular file that a save must not replace before it is kept.
    bool FBrokenPending = false;
    unsigned long long FBrokenDevice = 0;
    unsigned long long FBrokenInode = 0;
    QString FKeptBrokenFile;
};

// Creates and loads the process-wide instance on the first call (creating the missing folders with
// mode 0700, since settings tell which files the user works on); later calls
// return the existing instance unchanged.
TvtnAppSettings& InitAppSettings(TvtnSettingsMode mode, const QString& maker, const QString& product);
// Uses an explicit file instead (tabulon-cli --settings, tests). Replaces any existing instance.
TvtnAppSettings& InitAppSettingsFromFile(const QString& fileName);
// The instance; initialized next to the executable when nobody initialized it before.
TvtnAppSettings& AppSettings();
// Drops the process-wide instance (tests only).
void ResetAppSettings();
