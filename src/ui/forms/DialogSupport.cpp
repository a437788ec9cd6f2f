/*
 * Keeps dialogs on the available screens and sends their message boxes through one route.
 * PlaceOnScreen is the core: CenterOnOwner and RestorePlacement both pass the rectangle they
 * compute through it, together with the geometries from AvailableScreenGeometries.
 * RestorePlacement and StorePlacement read and write the same four settings keys per class name in
 * the application's property bag, and SaveSettingsReporting writes that bag to its file.
 * ShowDialogMessage uses a single process-wide handler, which SetDialogMessageHandler swaps.
 */
#include "ui/forms/DialogSupport.h"

#include "core/AppSettings.h"
#include "core/Errors.h"
#include "core/SettingsKeys.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <utility>

namespace {
// A function-local static, empty until SetDialogMessageHandler stores a handler.
TDialogMessageHandler& MessageHandler()
{
    static TDialogMessageHandler handler;
    return handler;
}

// The area is 64-bit because it can pass the int range: 50000 by 50000 is 2,500,000,000.
int64_t OverlapArea(const QRect& a, const QRect& b)
{
    const QRect overlap = a.intersected(b);
    return overlap.isEmpty() ? 0 : int64_t(overlap.width()) * overlap.height();
}

int64_t SquaredDistance(const QPoint& a, const QPoint& b)
{
    const int64_t dx = int64_t(a.x()) - b.x();
    const int64_t dy = int64_t(a.y()) - b.y();
    return dx * dx + dy * dy;
}

// Clamps one axis: the start moves so that [start, start + length) lies in [low, low + span).
int ClampAxis(int start, int length, int low, int span)
{
    // Example: start 1900, length 400 and a screen spanning 0..1920 give std::clamp(1900, 0,
    // 1520), which is 1520.
    if (length >= span)
        return low;
    return std::clamp(start, low, low + span - length);
}
} // namespace

QRect PlaceOnScreen(const QRect& window, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return window;
    for (const QRect& screen : screens) {
        if (screen.contains(window))
            return window;
    }
    // A screen that was removed leaves the window beside the others: take the screen it overlaps
    // most, else the one whose centre is nearest.
    const QRect* best = nullptr;
    // Starting at 0 means only a real overlap picks a screen; when two areas are equal, the first
    // screen is kept.
    int64_t bestArea = 0;
    for (const QRect& screen : screens) {
        const int64_t area = OverlapArea(window, screen);
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    // No screen overlaps, so the nearest centre is used instead. screens is not empty here, so
    // this loop always sets best.
    if (best == nullptr) {
        int64_t bestDistance = std::numeric_limits<int64_t>::max();
        for (const QRect& screen : screens) {
            const int64_t distance = SquaredDistance(window.center(), screen.center());
            if (distance < bestDistance) {
                bestDistance = distance;
                best = &screen;
            }
        }
    }
    // The window is shrunk to the screen, then each axis is clamped. Example: 800x600 at (-500,
    // 100) on a 1920x1080 screen at the origin overlaps by 300x600, keeps its size and moves to
    // (0, 100).
    const QSize size(std::min(window.width(), best->width()), std::min(window.height(), best->height()));
    return QRect(QPoint(ClampAxis(window.left(), size.width(), best->left(), best->width()),
                     ClampAxis(window.top(), size.height(), best->top(), best->height())),
        size);
}

QList<QRect> AvailableScreenGeometries()
{
    QList<QRect> geometries;
    for (const QScreen* screen : QGuiApplication::screens())
        geometries.append(screen->availableGeometry());
    return geometries;
}

void CenterOnOwner(QWidget* dialog, const QWidget* owner)
{
    QRect area;
    // A hidden owner window gives no useful centre, so the primary screen is used; with no screen
    // at all the dialog stays where it is.
    if (owner != nullptr && owner->window()->isVisible()) {
        area = owner->window()->frameGeometry();
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return;
        area = screen->availableGeometry();
    }
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(area.center());
    dialog->move(PlaceOnScreen(frame, AvailableScreenGeometries()).topLeft());
}

void RestorePlacement(
    QWidget* dialog, QLatin1StringView className, QSize defaultSize, const QWidget* owner, TStoredPositionRule rule)
{
    const TvtnPropertyBag& bag = AppSettings().Bag();
    const int top = bag.GetInteger(FormKey(className, SKeySuffixTop), -1);
    const int left = bag.GetInteger(FormKey(className, SKeySuffixLeft), -1);
    const int width = bag.GetInteger(FormKey(className, SKeySuffixWidth), defaultSize.width());
    const int height = bag.GetInteger(FormKey(className, SKeySuffixHeight), defaultSize.height());
    dialog->resize(width, height); // bounded by the dialog's minimum and maximum size

    // Example: top -1 with left 5 counts as none stored under BothNonNegative, but as stored under
    // NotBothMinusOne. The second rule keeps negative corners on a screen that lies left of or
    // above the primary one.
    const bool stored
        = rule == TStoredPositionRule::BothNonNegative ? top >= 0 && left >= 0 : !(top == -1 && left == -1);
    if (!stored) {
        CenterOnOwner(dialog, owner);
        return;
    }
    // A position left on a monitor that is gone, or far off every screen, comes back onto one.
    const QRect placed = PlaceOnScreen(QRect(QPoint(left, top), dialog->size()), AvailableScreenGeometries());
    // The dialog is resized only when PlaceOnScreen had to shrink the window to fit the screen.
    if (placed.size() != dialog->size())
        dialog->resize(placed.size());
    dialog->move(placed.topLeft());
}

void StorePlacement(const QWidget* dialog, QLatin1StringView className)
{
    TvtnPropertyBag& bag = AppSettings().Bag();
    bag.SetInteger(FormKey(className, SKeySuffixTop), dialog->pos().y());
    bag.SetInteger(FormKey(className, SKeySuffixLeft), dialog->pos().x());
    bag.SetInteger(FormKey(className, SKeySuffixWidth), dialog->width());
    bag.SetInteger(FormKey(className, SKeySuffixHeight), dialog->height());
}

bool SaveSettingsReporting(QWidget* parent)
{
    // Only EvtnError is caught; any other exception leaves this function.
    try {
        AppSettings().Save();
        return true;
    } catch (const EvtnError& error) {
        ShowDialogMessage(parent, QMessageBox::Warning, error.Message());
        return false;
    }
}

void ShowDialogMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    // A non-empty handler replaces the box entirely.
    if (const auto& handler = MessageHandler()) {
        handler(parent, icon, text);
        return;
    }
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.exec();
}

TDialogMessageHandler SetDialogMessageHandler(TDialogMessageHandler handler)
{
    // std::exchange stores the new handler and hands back the old one, so a caller can put it back
    // later.
    return std::exchange(MessageHandler(), std::move(handler));
}
