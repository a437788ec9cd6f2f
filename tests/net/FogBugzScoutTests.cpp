/*
 * Tests how the scout turns an exception record into seven URL-encoded form fields and posts them.
 * Each test starts app settings from a file in a fresh temporary directory and stores the capture
 * server's URL under the submit-URL key; the scout reads that key when it is built.
 * TFixedVersionScout pins ProgramVersion, so the posted bytes can be compared exactly. Separate
 * cases check the Description format, the fixed field values, the default URL when the key is
 * absent, and that failed posts throw nothing.
 */
#include "FormCaptureServer.h"
#include "core/AppSettings.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"
#include "core/Utils.h"
#include "core/VersionInfo.h"
#include "net/FogBugzScout.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A scout whose program version is fixed, so the posted bytes can be stated exactly.
class TFixedVersionScout : public TvtnFogBugzScout
{
public:
    using TvtnFogBugzScout::TvtnFogBugzScout;

protected:
    QString ProgramVersion() const override { return QStringLiteral("1.2.3.4"); }
};

// The message holds a colon and a percent sign to exercise encoding. Address 0x1A2B appears as
// 00001A2B, and the report's bare LF line break has to survive the post.
TEurekaExceptionRecord SampleRecord()
{
    TEurekaExceptionRecord record;
    record.IsBaseError = true;
    record.Message = QStringLiteral("Disk full: 100%");
    record.TypeName = QStringLiteral("EWriteError");
    record.Address = 0x1A2B;
    record.ReportText = QStringLiteral("line1\nline2");
    return record;
}

class FogBugzScoutTest : public ::testing::Test
{
protected:
    // Settings must be set up before the URL key is written, and the server must be listening, or
    // its Url would carry no usable port.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        InitAppSettingsFromFile(FDir.filePath(QStringLiteral("settings.config")));
        ASSERT_TRUE(FServer.isListening());
        AppSettings().Bag().SetString(SKeyScoutSubmitUrl, FServer.Url());
    }
    // Settings are global, so they are reset after every test so that the next test starts from
    // its own file.
    void TearDown() override { ResetAppSettings(); }

    QTemporaryDir FDir;
    TFormCaptureServer FServer;
};
} // namespace

// Description is message, " (", the hexadecimal address, ") v" and the version. Extra is the typed
// text, two CRLFs and the report text, whose LF stays %0A. Email and the three fixed names follow,
// then ForceNewBug.
TEST_F(FogBugzScoutTest, PostsTheSevenFieldsInOrderUrlEncoded)
{
    TFixedVersionScout scout(SampleRecord());
    scout.Send(QStringLiteral("typed here"), QStringLiteral("me@example.com"));

    // One Send makes exactly one request.
    ASSERT_EQ(FServer.Requests.size(), 1);
    const QByteArray request = FServer.Requests.first();
    // The request path comes from the server's default Url path.
    EXPECT_TRUE(request.startsWith("POST /scoutSubmit.asp HTTP/1.1\r\n")) << request.constData();
    EXPECT_TRUE(request.toLower().contains("content-type: application/x-www-form-urlencoded"));
    EXPECT_EQ(TFormCaptureServer::Body(request),
        QByteArray("Description=Disk%20full%3A%20100%25%20%2800001A2B%29%20v1.2.3.4"
                   "&Extra=typed%20here%0D%0A%0D%0Aline1%0Aline2"
                   "&Email=me%40example.com"
                   "&ScoutUserName=Tabulon%20Scout"
                   "&ScoutProject=Scout%20Reports"
                   "&ScoutArea=Misc"
                   "&ForceNewBug=0"));
}

// A plain scout has Area "Misc", Project "Scout Reports" and ForceNewBug false, and takes
// SubmitUrl from the settings when it is built.
TEST_F(FogBugzScoutTest, FixedValuesAndSubmitUrlFromTheSettings)
{
    const TvtnFogBugzScout scout(SampleRecord());
    EXPECT_EQ(scout.Area, QStringLiteral("Misc"));
    EXPECT_EQ(scout.Project, QStringLiteral("Scout Reports"));
    EXPECT_FALSE(scout.ForceNewBug);
    EXPECT_EQ(scout.SubmitUrl, FServer.Url());

    // A new settings file without the key makes the scout fall back to DefaultScoutSubmitUrl.
    ResetAppSettings();
    InitAppSettingsFromFile(FDir.filePath(QStringLiteral("other.config")));
    EXPECT_EQ(TvtnFogBugzScout(SampleRecord()).SubmitUrl, QString(DefaultScoutSubmitUrl));
    EXPECT_EQ(QUrl(QString(DefaultScoutSubmitUrl)).host(), QStringLiteral("www.veltrane.com"));
    EXPECT_EQ(QUrl(QString(DefaultScoutSubmitUrl)).path(), QStringLiteral("/scoutSubmit.asp"));
}

// A record that is not a base error shows "Unknown error" instead of its message. The address is
// uppercase hex padded to at least eight digits, and zero gives 00000000.
TEST_F(FogBugzScoutTest, DescriptionNamesMessageOrUnknownErrorAndTheFullAddress)
{
    struct TCase
    {
        bool IsBaseError;
        quintptr Address;
        QString Expected;
    };
    const TCase cases[] = {
        { true, 0x1A2B, QStringLiteral("Disk full: 100% (00001A2B) v1.2.3.4") },
        { false, 0x1A2B, QStringLiteral("Unknown error (00001A2B) v1.2.3.4") },
        { true, 0, QStringLiteral("Disk full: 100% (00000000) v1.2.3.4") },
        // A 64-bit address is not cut to eight digits.
        { false, quintptr(0x7FFF12345678ABCDull), QStringLiteral("Unknown error (7FFF12345678ABCD) v1.2.3.4") },
    };
    for (const TCase& c : cases) {
        TEurekaExceptionRecord record = SampleRecord();
        record.IsBaseError = c.IsBaseError;
        record.Address = c.Address;
        // The field list always holds seven pairs, and Description is the first.
        const auto fields = TFixedVersionScout(record).FormFields();
        ASSERT_EQ(fields.size(), 7);
        EXPECT_EQ(fields[0].second, c.Expected);
    }
}

// Without the override, the version is the running module's FileVersion, which the test requires
// to be present.
TEST_F(FogBugzScoutTest, DescriptionCarriesTheProgramFileVersion)
{
    const QString version = TvtnVersionInfo(ModuleFileName()).GetValue(TvtnVersionKey::FileVersion);
    ASSERT_FALSE(version.isEmpty());
    const auto fields = TvtnFogBugzScout(SampleRecord()).FormFields();
    EXPECT_TRUE(fields[0].second.endsWith(QStringLiteral(") v") + version)) << fields[0].second.toStdString();
}

// ForceNewBug is the last field and is posted as "1" when set.
TEST_F(FogBugzScoutTest, ForceNewBugIsPostedAsOne)
{
    TFixedVersionScout scout(SampleRecord());
    scout.ForceNewBug = true;
    EXPECT_EQ(scout.FormFields().last(), qMakePair(QStringLiteral("ForceNewBug"), QStringLiteral("1")));
}

// Send swallows both an HTTP 500 answer and a refused connection.
TEST_F(FogBugzScoutTest, FailuresOfThePostAreSilent)
{
    // An error answer, and a port where nobody listens.
    TFormCaptureServer failing("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    TFixedVersionScout toFailing(SampleRecord());
    toFailing.SubmitUrl = failing.Url();
    EXPECT_NO_THROW(toFailing.Send(QString(), QString()));
    // The failing server still recorded the one request, so the post was made even though its
    // answer was an error.
    EXPECT_EQ(failing.Requests.size(), 1);

    // The URL is kept before closing, so the second scout targets a port where nothing listens any
    // more.
    const QString closedUrl = failing.Url();
    failing.close();
    TFixedVersionScout toNobody(SampleRecord());
    toNobody.SubmitUrl = closedUrl;
    EXPECT_NO_THROW(toNobody.Send(QStringLiteral("x"), QString()));
}
