// Shared main for the test executables: a QCoreApplication exists for code that needs one
// (locale, file system, event loop), then GoogleTest runs.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
