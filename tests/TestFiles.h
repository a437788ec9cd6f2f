#pragma once

// File helpers shared by the test suites: write a file's exact bytes, read them back.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <string>

inline void WriteTestFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

// The file's bytes, or "<missing>" when it cannot be read.
inline std::string ReadTestFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}
