#pragma once

// What the dialogs share: their placement kept in the settings under the dialog's class name
// ("TFindForm.top", ".left", ".width", ".height"), bringing a stored position back onto a screen,
// centring on the owner, saving the settings file with its failure reported instead of lost, and
// one route for their message boxes (which tests replace, so no modal loop runs in them).
//
// Positions are the window's outer top-left corner (QWidget::pos of a window); sizes are the
// client size (QWidget::size).

#include <QLatin1StringView>
#include <QList>
#include <QMessageBox>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

// Which stored positions count as "none stored", so that the dialog is centred on its owner.
enum class TStoredPositionRule
{
    BothNonNegative, // the position is used only when top and left are both 0 or more
    NotBothMinusOne, // the position is used unless top and left are both -1
};

// A window rectangle moved (and, when larger, shrunk) so that it lies on one of the screens: the
// screen it overlaps most, or the nearest one when it overlaps none. A rectangle already inside a
// screen comes back unchanged; without screens it comes back unchanged.
QRect PlaceOnScreen(const QRect& window, const QList<QRect>& screens);
// The available geometry of every screen.
QList<QRect> AvailableScreenGeometries();

// Moves the dialog so that its centre is the owner's centre (the screen's when there is no owner),
// kept on a screen.
void CenterOnOwner(QWidget* dialog, const QWidget* owner);

// Reads the four placement keys of className and applies them: the size (defaultSize for missing
// keys; the dialog's size constraints apply), then the stored position brought onto a screen, or,
// when the rule says none is stored, the dialog centred on owner.
void RestorePlacement(
    QWidget* dialog, QLatin1StringView className, QSize defaultSize, const QWidget* owner, TStoredPositionRule rule);
// Writes the dialog's current top, left, width and height under the four keys of className.
void StorePlacement(const QWidget* dialog, QLatin1StringView className);

// Saves the settings file. A failure is shown as a warning with the file layer's message and
// answered false; the values stay in the settings and reach the file with the next good save.
bool SaveSettingsReporting(QWidget* parent);

// Shows a message box with one OK button, captioned with the program's name, over parent.
void ShowDialogMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);
// Replaces how ShowDialogMessage shows its box (tests record the text); an empty function restores
// the message box. Returns the previous handler.
using TDialogMessageHandler = std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& text)>;
TDialogMessageHandler SetDialogMessageHandler(TDialogMessageHandler handler);
