#pragma once

// THelpWindow: the program's built-in help, HTML pages compiled into the executable under
// ":/help". A contents list beside a browser; links between the pages are followed inside the
// window, links to the web open in the desktop's browser.

#include <QString>
#include <QUrl>
#include <QWidget>
#include <vector>

class QListWidget;
class QTextBrowser;

class THelpWindow : public QWidget
{
    Q_OBJECT

public:
    struct TTopic
    {
        QLatin1StringView Page; // file name under ":/help"
        QLatin1StringView Title; // the entry in the contents list
        int Context; // the context number the dialogs ask for, 0: none
    };

    // The contents page, which links to every topic.
    static constexpr QLatin1StringView ContentsPage { "index.html" };
    // Every topic, in the order of the contents list.
    static const std::vector<TTopic>& Topics();
    // The page of a context number, or the contents page for an unknown number.
    static QString PageOfContext(int context);
    static QUrl PageUrl(const QString& page);

    explicit THelpWindow(QWidget* parent = nullptr);

    // 0 shows the contents.
    void ShowContext(int context);
    void ShowPage(const QString& page);
    // The file name of the page shown ("sort.html").
    QString CurrentPage() const;

    QListWidget* Contents() const { return FContents; }
    QTextBrowser* Browser() const { return FBrowser; }

private:
    void SyncContents();

    QListWidget* FContents = nullptr;
    QTextBrowser* FBrowser = nullptr;
};
