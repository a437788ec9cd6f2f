#pragma once

// TApplication: the editor's QApplication. An error that escapes an event handler is shown to the
// user instead of ending the program with its documents unsaved. (The error report dialog, when it
// exists, takes over here.)

#include <QApplication>

class TApplication : public QApplication
{
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void ShowUnexpectedError(const QString& message);

    bool FShowingError = false;
};
