#include "core/Utils.h"
#include "core/VersionInfo.h"
#include "ui/forms/AboutBox.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(AboutBoxTest, ShowsNameVersionAndCopyrightOfTheRunningExecutable)
{
    // The build puts the same version block into every executable, this test's among them.
    const TvtnVersionInfo info(ModuleFileName());
    const QString version = info.GetValue(TvtnVersionKey::FileVersion);
    // The file version must be four dot-separated numbers, so the label check below compares
    // against a real value.
    ASSERT_TRUE(version.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))));

    // With only a parent given, the box reads the running executable, which is also what
    // ModuleFileName named for the expected values.
    TAboutBox box(nullptr);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Tabulon CSV"));
    EXPECT_EQ(box.lblProductName->text(), QStringLiteral("Tabulon CSV"));
    EXPECT_EQ(box.lblVersion->text(), QStringLiteral("Version ") + version);
    EXPECT_EQ(box.lblCopyright->text(), info.GetValue(TvtnVersionKey::LegalCopyright));
    EXPECT_FALSE(box.lblCopyright->text().isEmpty());
    EXPECT_TRUE(box.lblWebAddress->text().contains(QStringLiteral("href=\"https://www.veltrane.com/\"")));
    EXPECT_TRUE(box.lblWebAddress->openExternalLinks());
    EXPECT_TRUE(box.cxButton1->isDefault());
}

TEST(AboutBoxTest, ExecutableWithoutVersionBlockStillNamesTheProgram)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("plain"));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an executable");
    file.close();

    // The second argument names the file to read instead, here a plain text file.
    TAboutBox box(nullptr, fileName);
    EXPECT_EQ(box.lblProductName->text(), QStringLiteral("Tabulon CSV"));
    EXPECT_TRUE(box.lblVersion->text().isEmpty());
    EXPECT_TRUE(box.lblCopyright->text().isEmpty());
}

TEST(AboutBoxTest, OkClosesTheBox)
{
    TAboutBox box(nullptr);
    // A zero-delay single shot fires only once exec has started its event loop, so the click lands
    // inside the modal loop and exec can return.
    QTimer::singleShot(0, &box, [&box]() { box.cxButton1->click(); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}

} // namespace
