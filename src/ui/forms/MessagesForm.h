#pragma once

// TMessagesForm: a small modeless window showing HTML, the page of an update check or a one-line
// text while the check runs and when it fails. Links open in the default browser (web addresses
// only); the status bar shows the target of the link under the mouse. The viewer loads no
// resource the page names (images, style sheets), neither local nor remote. Every check gets its
// own window, destroyed when closed.
//
// Controls (object names as the fields): pnlTopBar, btnClose, HTMLViewer, StatusBar.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStatusBar;
class QTextBrowser;
class QUrl;
class TvtnAppUpdater;

class TMessagesForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DesignWidth = 417;
    static constexpr int DesignHeight = 353;

    explicit TMessagesForm(QWidget* owner = nullptr);

    static QString WaitingText();
    static QString FailureText();

    // Keeps the text and shows it as an HTML document.
    void ShowHtml(const QString& text);
    const QString& Html() const { return FHtml; }

    // Shows the window with the waiting text, runs the check with the hourglass, then shows its
    // page, or the failure text when the check raised an error.
    void RunUpdateCheck();

    // Opens the target in the browser when it is an http or https address; anything else (files,
    // mail, scripts) is ignored, since the page comes from the network.
    void htmlViewerHotSpotClick(const QUrl& target);
    void HTMLViewerHotSpotCovered(const QUrl& target);

    // True for the addresses a click may hand to the browser.
    static bool IsWebAddress(const QUrl& target);

    QTextBrowser* Viewer() const { return FHTMLViewer; }
    QStatusBar* StatusBar() const { return FStatusBar; }
    QString StatusText() const;
    QPushButton* CloseButton() const { return FBtnClose; }

    // Default: QDesktopServices::openUrl (failures are silent). Tests replace it.
    std::function<void(const QUrl& target)> ShellOpenHook;
    // Called with the updater after its addresses are set, before the check runs (tests set the
    // installed version here).
    std::function<void(TvtnAppUpdater& updater)> UpdaterPreparedHook;

private:
    QString FHtml;
    QWidget* FPnlTopBar;
    QPushButton* FBtnClose;
    QTextBrowser* FHTMLViewer;
    QStatusBar* FStatusBar;
    QLabel* FStatusPanel;
};
