#pragma once

// TApplication: the editor's QApplication. An error that escapes an event handler goes to the
// Error Report dialog instead of ending the program with its documents unsaved.

#include <QApplication>

class TApplication : public QApplication
{
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
