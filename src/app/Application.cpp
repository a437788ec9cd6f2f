#include "app/Application.h"

#include "core/Errors.h"

#include <QMessageBox>
#include <exception>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EvtnError& error) {
        ShowUnexpectedError(error.Message());
    } catch (const std::exception& error) {
        ShowUnexpectedError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

void TApplication::ShowUnexpectedError(const QString& message)
{
    // An error raised while the box is up is not stacked on top of it.
    if (FShowingError)
        return;
    FShowingError = true;
    QMessageBox::critical(activeWindow(), QStringLiteral("Tabulon CSV"), message);
    FShowingError = false;
}
