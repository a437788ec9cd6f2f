#pragma once

// Every settings key the program reads or writes, so that no module spells one twice. Keys built
// from an index or a class name have a helper below.

#include <QLatin1StringView>
#include <QString>

// Options dialog
inline constexpr QLatin1StringView SKeyIntegrateWithExplorer("options.integrateWithExplorer");
inline constexpr QLatin1StringView SKeySaveColumnWidth("options.saveColumnWidth");
inline constexpr QLatin1StringView SKeyUnhideColumnsOnFileOpen("options.unhideColumnsOnFileOpen");
inline constexpr QLatin1StringView SKeyOpenLastFileOnStart("options.openLastFileOnStart");
inline constexpr QLatin1StringView SKeyFreezeFirstRow("options.freezeFirstRow");
inline constexpr QLatin1StringView SKeyAutoSizeToBestFit("options.autoSizeToBestFit");
inline constexpr QLatin1StringView SKeyShowLoadTime("options.showLoadTime");

// File types: the names (one per line) and, per index, the extension list and the delimiter.
inline constexpr QLatin1StringView SKeyFileTypes("options.fileTypes");
inline constexpr QLatin1StringView SKeyFileTypeExtensionPrefix("options.fileTypes.extension.");
inline constexpr QLatin1StringView SKeyFileTypeDelimiterPrefix("options.fileTypes.delimiter.");

// Quoting settings shared by every file type
inline constexpr QLatin1StringView SKeyQuoteWhen("options.fileTypes.default.quoteWhen");
inline constexpr QLatin1StringView SKeyQuoteCharacter("options.fileTypes.default.quoteCharacter");
inline constexpr QLatin1StringView SKeyAppendDelimiterAtEOL("options.fileTypes.default.appendDelimiterAtEOL");
// 0 = Windows (CR LF), 1 = Unix (LF), 2 = the first line ending of the file.
inline constexpr QLatin1StringView SKeyLineEnding("options.fileTypes.default.lineEnding");
inline constexpr QLatin1StringView SKeyKeepUnchangedRows("options.fileTypes.default.keepUnchangedRows");

// Update check
inline constexpr QLatin1StringView SKeyAppUpdate("options.appUpdate");
inline constexpr QLatin1StringView SKeyPromptBeforeUpdating("options.promptBeforeUpdating");
inline constexpr QLatin1StringView SKeyLastAppUpdateCheckDate("lastAppUpdateCheckDate");
// Where the update check fetches the version information and the news feed (defaults: the maker's
// server; tests point them at a local one).
inline constexpr QLatin1StringView SKeyVersionInfoUrl("updates.versionInfoUrl");
inline constexpr QLatin1StringView SKeyNewsFeedUrl("updates.newsFeedUrl");

// Error reports: the tracker's scout submission page
inline constexpr QLatin1StringView SKeyScoutSubmitUrl("errorReport.scoutSubmitUrl");

// Main window
inline constexpr QLatin1StringView SKeyMainFormTop("mainform.top");
inline constexpr QLatin1StringView SKeyMainFormLeft("mainform.left");
inline constexpr QLatin1StringView SKeyMainFormWidth("mainform.width");
inline constexpr QLatin1StringView SKeyMainFormHeight("mainform.height");
inline constexpr QLatin1StringView SKeyMruFileList("mru.file.list");

// File explorer pane
inline constexpr QLatin1StringView SKeyFileExplorerIsVisible("fileExplorer.isVisible");
inline constexpr QLatin1StringView SKeyFileExplorerWidth("fileExplorer.width");
inline constexpr QLatin1StringView SKeyFileExplorerHeight("fileExplorer.height");
inline constexpr QLatin1StringView SKeyFileExplorerPath("fileExplorer.path");

// Editor frame column widths
inline constexpr QLatin1StringView SKeyContentColumnCount("content.columnCount");
inline constexpr QLatin1StringView SKeyContentColSizePrefix("content.colsize");

// Find dialog
inline constexpr QLatin1StringView SKeySearchIgnoreCase("search.ignoreCase");
inline constexpr QLatin1StringView SKeySearchWrapAround("search.wrapAround");
inline constexpr QLatin1StringView SKeySearchOptions("search.options");
inline constexpr QLatin1StringView SKeySearchFindWhat("search.findWhat");
inline constexpr QLatin1StringView SKeySearchReplaceWith("search.replaceWith");

// Window placement of the dialogs that remember it: class name + suffix ("TFindForm.top").
inline constexpr QLatin1StringView SKeyFindFormClass("TFindForm");
inline constexpr QLatin1StringView SKeyCellEditorFormClass("TCellEditorForm");
inline constexpr QLatin1StringView SKeySuffixTop(".top");
inline constexpr QLatin1StringView SKeySuffixLeft(".left");
inline constexpr QLatin1StringView SKeySuffixWidth(".width");
inline constexpr QLatin1StringView SKeySuffixHeight(".height");
inline constexpr QLatin1StringView SKeySuffixWordWrap(".wordwrap");

inline QString FileTypeExtensionKey(int index)
{
    return SKeyFileTypeExtensionPrefix + QString::number(index);
}

inline QString FileTypeDelimiterKey(int index)
{
    return SKeyFileTypeDelimiterPrefix + QString::number(index);
}

inline QString ColumnSizeKey(int column)
{
    return SKeyContentColSizePrefix + QString::number(column);
}

inline QString FormKey(QLatin1StringView className, QLatin1StringView suffix)
{
    return className + suffix;
}
