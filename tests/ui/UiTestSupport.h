#pragma once

// Shared by the widget tests: private settings with the defaults registered, in a temporary folder
// that the test owns, and documents as the editor frame has them before it asks the chooser.

#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "csv/FileInfo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class TUiSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        RegisterDefaults(InitAppSettingsFromFile(FDir.filePath(QStringLiteral("settings.config"))).Bag());
    }
    void TearDown() override { ResetAppSettings(); }

    // A named document whose file type was set to bestIndex by the inspection.
    std::shared_ptr<TvtnFileInfo> Document(const QString& name, int bestIndex = 0) const
    {
        auto fileInfo = std::make_shared<TvtnFileInfo>();
        fileInfo->SetFileName(FDir.filePath(name));
        fileInfo->SetModified(false);
        fileInfo->SetIsNew(false);
        fileInfo->SetFileTypeIndex(bestIndex);
        return fileInfo;
    }

    QTemporaryDir FDir;
};
