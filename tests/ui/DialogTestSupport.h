#pragma once

// Shared by the dialog tests: the settings of UiTestSupport.h, and the dialogs' message boxes
// recorded instead of shown (no modal loop runs in these tests).

#include "UiTestSupport.h"
#include "core/SettingsKeys.h"
#include "ui/forms/DialogSupport.h"
#include "ui/help/HelpContext.h"

#include <QString>
#include <vector>

class TDialogTest : public TUiSettingsTest
{
protected:
    void SetUp() override
    {
        TUiSettingsTest::SetUp();
        FPreviousMessages = SetDialogMessageHandler([this](QWidget*, QMessageBox::Icon icon, const QString& text) {
            Messages.push_back({ icon, text });
        });
        FPreviousHelp = SetHelpContextHandler([this](int context) { HelpContexts.push_back(context); });
    }
    void TearDown() override
    {
        SetDialogMessageHandler(FPreviousMessages);
        SetHelpContextHandler(FPreviousHelp);
        TUiSettingsTest::TearDown();
    }

    TvtnPropertyBag& Settings() { return AppSettings().Bag(); }
    // The settings as the file holds them now (what the last Save wrote).
    QString SavedValue(const QString& key) const
    {
        TvtnAppSettings reread(AppSettings().FileName());
        reread.Load();
        return reread.Bag().Value(key);
    }

    struct TMessage
    {
        QMessageBox::Icon Icon;
        QString Text;
    };
    std::vector<TMessage> Messages;
    std::vector<int> HelpContexts;

private:
    TDialogMessageHandler FPreviousMessages;
    std::function<void(int)> FPreviousHelp;
};
