#pragma once

// Shared by the main window tests: a window started in a private folder with private settings,
// files written there, waiting for the workers, and answering the modal boxes the window asks.

#include "UiTestSupport.h"
#include "csv/FileInfo.h"
#include "ui/forms/MainForm.h"
#include "ui/frames/EditorFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

// Handles the modal windows that open while it lives, one handler per window, in order. A modal
// window with no handler left is rejected (and counted), so that a test never hangs on it.
class TModalResponder
{
public:
    using THandler = std::function<void(QWidget* modal)>;

    TModalResponder()
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this]() { Poll(); });
        FTimer.start();
    }

    void Then(THandler handler) { FHandlers.push_back(std::move(handler)); }
    // A message box answered with button; its text is kept in Texts.
    void ThenAnswer(QMessageBox::StandardButton button)
    {
        Then([this, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) {
                ++Unexpected;
                Reject(modal);
                return;
            }
            Texts.push_back(box->text());
            box->button(button)->click();
        });
    }

    int Handled() const { return int(FNext); }
    bool AllHandled() const { return FNext == FHandlers.size(); }

    std::vector<QString> Texts;
    int Unexpected = 0;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A handler that left its window open (a failed expectation) must not hang the test.
        if (modal != nullptr && modal == FLastHandled && ++FTicksOnLast > 500) {
            ++Unexpected;
            Reject(modal);
            return;
        }
        // Boxes made one after another may reuse an address; the mark tells them apart.
        if (modal == nullptr || modal->property("responderSeen").toBool())
            return;
        FLastHandled = modal;
        FTicksOnLast = 0;
        modal->setProperty("responderSeen", true);
        if (FNext < FHandlers.size()) {
            FHandlers[FNext++](modal);
        } else {
            ++Unexpected;
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                Texts.push_back(box->text());
            Reject(modal);
        }
    }
    static void Reject(QWidget* modal)
    {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer FTimer;
    std::vector<THandler> FHandlers;
    size_t FNext = 0;
    QPointer<QWidget> FLastHandled;
    int FTicksOnLast = 0;
};

// Types fileName (a full path) into a file dialog's name box, as a user would, and accepts it once
// the dialog reads it back (it loads its folder in the background). A dialog that does not is
// rejected, so that the test fails instead of hanging.
inline void AcceptFile(QWidget* modal, const QString& fileName)
{
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox == nullptr) {
        dialog->reject();
        FAIL() << "no name box";
    }
    nameBox->setText(fileName);
    const bool settled = QTest::qWaitFor([&]() { return dialog->selectedFiles().value(0).startsWith(fileName); }, 5000);
    if (!settled) {
        dialog->reject();
        FAIL() << dialog->selectedFiles().value(0).toStdString();
    }
    static_cast<QDialog*>(dialog)->accept();
}

class TMainFormTest : public TUiSettingsTest
{
protected:
    void SetUp() override
    {
        TUiSettingsTest::SetUp();
        // Untitled names are tested against the current folder.
        FOldFolder = QDir::currentPath();
        QDir::setCurrent(FDir.path());
    }
    void TearDown() override
    {
        if (FForm)
            WaitIdle();
        FForm.reset();
        QDir::setCurrent(FOldFolder);
        TUiSettingsTest::TearDown();
    }

    // A new window, started with arguments.
    TMainForm& StartForm(const QStringList& arguments = {})
    {
        FForm = std::make_unique<TMainForm>();
        FForm->ShellOpenHook = [this](const QString& target) { ShellOpened.push_back(target); };
        FForm->Startup(arguments);
        WaitIdle();
        return *FForm;
    }
    TMainForm& Form() { return *FForm; }

    QString WriteFile(const QString& name, const QByteArray& content) const
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return path;
    }
    QByteArray ReadFile(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Until no frame has a worker running.
    bool WaitIdle()
    {
        return QTest::qWaitFor(
            [this]() {
                for (int i = 0; i < FForm->TabCount(); ++i) {
                    if (FForm->FrameAt(i)->IsBusy())
                        return false;
                }
                return true;
            },
            10000);
    }

    QString TabText(int index) const { return FForm->PageControl()->tabText(index); }

    // Changes cell (column, row) of the active document as the user would (one undo step).
    void EditActiveCell(int32_t column, int32_t row, const QString& text)
    {
        TEditorFrame* frame = FForm->ActiveFrame();
        frame->SelectCell(column, row);
        frame->CellTextBox()->setText(text);
    }

    std::vector<QString> ShellOpened;
    std::unique_ptr<TMainForm> FForm;
    QString FOldFolder;
};
