#include "UiTestSupport.h"
#include "core/AppSettings.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"
#include "net/AppUpdater.h"
#include "net/LocalHttpServer.h"
#include "ui/forms/MessagesForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QString InfoPath = QStringLiteral("/xml/tabuloncsv-versioninfo.xml");

class MessagesFormTest : public TUiSettingsTest
{
protected:
    void SetUp() override
    {
        TUiSettingsTest::SetUp();
        AppSettings().Bag().SetString(SKeyVersionInfoUrl, FServer.Url(InfoPath).toString());
        AppSettings().Bag().SetString(SKeyNewsFeedUrl, FServer.Url(QStringLiteral("/feed")).toString());
        FOwner.resize(600, 400);
    }

    // A window that runs its check with a fixed installed version and records opened links.
    TMessagesForm* NewForm()
    {
        auto* form = new TMessagesForm(&FOwner);
        form->UpdaterPreparedHook = [](TvtnAppUpdater& updater) {
            updater.InstalledVersionReader = [] { return TvtnAppUpdater::TVersion { 1, 2, 0, 9 }; };
        };
        form->ShellOpenHook = [this](const QUrl& target) { FOpened.push_back(target); };
        return form;
    }

    TLocalHttpServer FServer;
    QWidget FOwner;
    std::vector<QUrl> FOpened;
};

} // namespace

TEST_F(MessagesFormTest, ShowsThePageOfTheCheck)
{
    FServer.Set(InfoPath,
        { 200,
            "<info><version><major>1</major><minor>3</minor></version>"
            "<downloadUrl>https://example.test/download</downloadUrl></info>",
            {} });
    TMessagesForm* form = NewForm();
    form->RunUpdateCheck();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Messages"));
    EXPECT_TRUE(form->Html().contains(QStringLiteral("<a href=\"https://example.test/download\">download</a>")));
    EXPECT_TRUE(form->Viewer()->toPlainText().contains(QStringLiteral("A newer version is available for download.")));
    EXPECT_EQ(FServer.Hits(InfoPath), 1);
    EXPECT_EQ(FServer.Hits(QStringLiteral("/feed")), 1);
    form->close();
}

TEST_F(MessagesFormTest, NotXmlShowsTheFailureTextAndNoServerThePage)
{
    FServer.Set(InfoPath, { 200, "<<not xml", {} });
    TMessagesForm* form = NewForm();
    form->RunUpdateCheck();
    EXPECT_EQ(form->Html(), TMessagesForm::FailureText());
    form->close();

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    AppSettings().Bag().SetString(SKeyVersionInfoUrl, QStringLiteral("http://127.0.0.1:%1/v.xml").arg(port));
    form = NewForm();
    form->RunUpdateCheck();
    EXPECT_TRUE(form->Html().contains(QStringLiteral("Version information is not available at this time.")));
    form->close();
}

TEST_F(MessagesFormTest, OnlyWebLinksOpenAndThePageStays)
{
    TMessagesForm* form = NewForm();
    form->ShowHtml(QStringLiteral("<p>page</p>"));
    const struct
    {
        const char* Target;
        bool Opens;
    } cases[] = {
        { "http://example.test/a", true },
        { "HTTPS://example.test/b", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "mailto:someone@example.test", false },
        { "relative/page.html", false },
        { "ftp://example.test/f", false },
    };
    for (const auto& c : cases) {
        FOpened.clear();
        Q_EMIT form->Viewer()->anchorClicked(QUrl(QString::fromLatin1(c.Target)));
        EXPECT_EQ(FOpened.size(), c.Opens ? 1u : 0u) << c.Target;
    }
    EXPECT_EQ(form->Html(), QStringLiteral("<p>page</p>"));
    EXPECT_TRUE(form->Viewer()->toPlainText().contains(QStringLiteral("page")));
    delete form;
}

TEST_F(MessagesFormTest, HoverShowsTheTargetAndLeavingClearsIt)
{
    TMessagesForm* form = NewForm();
    Q_EMIT form->Viewer()->highlighted(QUrl(QStringLiteral("https://example.test/download")));
    EXPECT_EQ(form->StatusText(), QStringLiteral("https://example.test/download"));
    Q_EMIT form->Viewer()->highlighted(QUrl());
    EXPECT_TRUE(form->StatusText().isEmpty());
    delete form;
}

TEST_F(MessagesFormTest, SeveralWindowsAndCloseDestroys)
{
    QPointer<TMessagesForm> first = NewForm();
    QPointer<TMessagesForm> second = NewForm();
    first->RunUpdateCheck();
    second->RunUpdateCheck();
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    first->CloseButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(second.isNull());
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}
