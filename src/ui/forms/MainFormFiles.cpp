// TMainForm: documents and tabs, the file dialogs, the save and close conversations and the
// recent-files list.

#include "core/AppSettings.h"
#include "core/SettingsKeys.h"
#include "csv/FileInfo.h"
#include "csv/FileType.h"
#include "csv/FileTypeInspector.h"
#include "sheet/Sheet.h"
#include "ui/forms/MainForm.h"
#include "ui/frames/CommandMessages.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/CellEncoding.h"
#include "ui/grid/SpreadSheet.h"
#include "ui/grid/WaitCursor.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>

namespace {
// The dynamic property of a tab page that holds its document's identity (GetObject).
constexpr const char* DocumentIdentityProperty = "documentIdentity";
// On a frame whose untitled document a file is being opened into: the untitled name, so that a
// cancelled load can give the tab back as it was.
constexpr const char* UntitledBeforeOpenProperty = "untitledBeforeOpen";

void* IdentityOf(const std::shared_ptr<IFileInfo>& document)
{
    auto* access = dynamic_cast<IObjectAccess*>(document.get());
    return access != nullptr ? access->GetObject() : nullptr;
}

// An ampersand in a file name is text, not an access key.
QString EscapeAmpersands(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The index of the dialog's chosen name filter (0 for the first), read from its type box where
// the dialog has one, so that two entries with the same text stay apart.
int SelectedFilterIndex(const QFileDialog& dialog)
{
    if (const auto* box = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        box && box->currentIndex() >= 0)
        return box->currentIndex();
    return static_cast<int>(std::max<qsizetype>(0, dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
}

// The default extension of the file type at index in a fresh list, without its period.
QString DefaultSuffixOfType(int index)
{
    const TvtnFileTypeList list;
    if (index < 0 || index >= list.Count())
        return QString();
    return list.Items(index)->DefaultExtension().mid(1);
}
// The file dialogs, the explorer pane and drops name a file whose bytes are not valid UTF-8 by a
// lossy decoding of them (U+FFFD for each bad byte). Such a name leads to another file, or to
// none: true when another entry of the folder decodes to the same name.
// The file of document as it is now, when another program has changed it since the document read
// or wrote it (same name, another size, time or inode); none otherwise, also for a file that is
// gone or was never read.
std::optional<TvtnSourceIdentity> ChangedOutside(const IFileInfo& document)
{
    const TvtnSourceIdentity known = document.DiskIdentity();
    const TvtnSourceIdentity now = SourceIdentityOf(document.FileName());
    if (!known.Valid || !now.Valid || known.Path != now.Path || known == now)
        return std::nullopt;
    return now;
}

bool IsLossyName(const QString& fileName)
{
    if (!fileName.contains(QChar::ReplacementCharacter))
        return false;
    const QFileInfo info(fileName);
    DIR* folder = ::opendir(QFile::encodeName(info.absolutePath()).constData());
    if (folder == nullptr)
        return false;
    const QByteArray exact = QFile::encodeName(info.fileName());
    bool lossy = false;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray raw(entry->d_name);
        if (raw != exact && QFile::decodeName(raw) == info.fileName()) {
            lossy = true;
            break;
        }
    }
    ::closedir(folder);
    return lossy;
}
} // namespace

// ---- Documents and tabs ------------------------------------------------------------------------

void TMainForm::OpenDocument(const QString& fileName, bool newDocument, bool openAs)
{
    if (!fileName.isEmpty() && IsLossyName(fileName)) {
        ShowWarning(
            QStringLiteral("Cannot open file \"%1\". Its name is not valid in the system's encoding.").arg(fileName));
        return;
    }
    // Two tabs of one file would overwrite each other's saves: the open one comes to the front.
    if (!fileName.isEmpty()) {
        if (QWidget* page = TabOfFile(fileName)) {
            cxPageControl->setCurrentWidget(page);
            TEditorFrame* frame = ActiveFrame();
            if (frame == nullptr)
                return;
            // Open As asks for the file type again, and a document whose load failed is read
            // again; neither while it holds changes or a worker runs.
            const std::shared_ptr<IFileInfo> document = DocumentOfTab(page);
            if (document && (openAs || document->IsIncomplete()) && !document->Modified() && !frame->IsBusy())
                frame->OpenFile(document, openAs);
            frame->ActiveSpreadSheet()->setFocus();
            return;
        }
    }
    ++FOpeningDepth;
    const auto opened = qScopeGuard([this]() { --FOpeningDepth; });
    // An untitled tab that is being saved keeps its document until the save has ended.
    const bool reuse = FCurrentDocument && FCurrentDocument->IsNew() && !FCurrentDocument->Modified() && !newDocument
        && ActiveFrame() != nullptr && !ActiveFrame()->IsBusy();

    std::shared_ptr<IFileInfo> info;
    QWidget* page = nullptr;
    const QString untitledName = reuse ? FCurrentDocument->FileName() : QString();
    if (reuse) {
        info = FCurrentDocument;
        page = cxPageControl->currentWidget();
    } else {
        info = std::make_shared<TvtnFileInfo>();
        info->Subject().Attach(this);
        FOpenDocuments.push_back(info);
        page = new QWidget();
        page->setProperty(DocumentIdentityProperty, QVariant::fromValue(reinterpret_cast<quintptr>(IdentityOf(info))));
    }

    if (!fileName.isEmpty()) {
        info->SetFileName(fileName);
        info->SetModified(false);
        info->SetIsNew(false);
    } else {
        info->SetFileName(NextUntitledName());
        info->SetModified(false);
        info->SetIsNew(true);
    }
    const QString caption = info->DisplayName();
    if (reuse)
        SetTabCaption(page, caption);

    TEditorFrame* frame = nullptr;
    if (reuse) {
        frame = ActiveFrame();
    } else {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        frame = new TEditorFrame(page, this);
        frame->SetSpreadsheetPopupMenu(popupSpreadsheet);
        if (FrameCreatedHook)
            FrameCreatedHook(*frame);
        layout->addWidget(frame);
        // The edit commands follow the grid's read-only state, which nothing else reports.
        connect(frame, &TEditorFrame::LoadCompleted, this, &TMainForm::UpdateCommandStates);
        connect(frame, &TEditorFrame::LoadCompleted, this, &TMainForm::UpdateTextFormatPanel);
        connect(frame, &TEditorFrame::SaveCompleted, this, [this, frame]() {
            FSavingFrames.remove(frame);
            UpdateTitle();
            UpdateCommandStates();
        });
        connect(frame, &QObject::destroyed, this, [this, frame]() {
            FSavingFrames.remove(frame);
            FStoppingFrames.remove(frame);
        });
        connect(frame, &TEditorFrame::LoadStarted, this, &TMainForm::UpdateCancelLoadButton);
        connect(frame, &TEditorFrame::LoadCompleted, this, &TMainForm::UpdateCancelLoadButton);
        connect(frame, &TEditorFrame::LoadCancelled, this, [this, frame]() {
            // The frame is inside its completion handler: act once that has returned.
            const QVariant untitled = frame->property(UntitledBeforeOpenProperty);
            QTimer::singleShot(0, this, [this, target = QPointer<TEditorFrame>(frame), untitled]() {
                if (target)
                    LoadCancelledOnTab(target, untitled);
            });
        });
        connect(frame, &TEditorFrame::LoadCompleted, this,
            [frame]() { frame->setProperty(UntitledBeforeOpenProperty, QVariant()); });
    }

    frame->setProperty(UntitledBeforeOpenProperty, reuse && !fileName.isEmpty() ? QVariant(untitledName) : QVariant());
    frame->OpenFile(info, openAs);

    if (!reuse) {
        const int index = cxPageControl->addTab(page, EscapeAmpersands(caption));
        cxPageControl->setTabToolTip(index, info->FileName());
    }
    cxPageControl->setCurrentWidget(page);
    frame->ActiveSpreadSheet()->setFocus();

    FCurrentDocument = info;
    UpdateTitle();
    UpdateFileCommands();
}

QString TMainForm::NextUntitledName()
{
    QString name;
    do {
        ++FUntitledCounter;
        name = QStringLiteral("File%1").arg(FUntitledCounter);
    } while (QFileInfo::exists(name));
    return name;
}

int TMainForm::TabCount() const
{
    return cxPageControl->count();
}

TEditorFrame* TMainForm::FrameAt(int tabIndex) const
{
    QWidget* page = cxPageControl->widget(tabIndex);
    return page != nullptr ? page->findChild<TEditorFrame*>() : nullptr;
}

TEditorFrame* TMainForm::ActiveFrame() const
{
    return FrameAt(cxPageControl->currentIndex());
}

QWidget* TMainForm::TabOfFile(const QString& fileName) const
{
    // The same file under another spelling (a link, "..", a relative name) is the same file.
    struct stat wanted
    {
    };
    const bool known = ::stat(QFile::encodeName(fileName).constData(), &wanted) == 0;
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    for (int i = 0; i < cxPageControl->count(); ++i) {
        QWidget* page = cxPageControl->widget(i);
        const std::shared_ptr<IFileInfo> document = DocumentOfTab(page);
        if (!document || document->IsNew())
            continue;
        const QString open = document->FileName();
        struct stat info
        {
        };
        if (known && ::stat(QFile::encodeName(open).constData(), &info) == 0) {
            if (info.st_dev == wanted.st_dev && info.st_ino == wanted.st_ino)
                return page;
        } else if (QFileInfo(open).absoluteFilePath() == absolute) {
            return page;
        }
    }
    return nullptr;
}

QWidget* TMainForm::TabOfDocument(const void* identity) const
{
    if (identity == nullptr)
        return nullptr;
    for (int i = 0; i < cxPageControl->count(); ++i) {
        QWidget* page = cxPageControl->widget(i);
        if (page->property(DocumentIdentityProperty).value<quintptr>() == reinterpret_cast<quintptr>(identity))
            return page;
    }
    return nullptr;
}

std::shared_ptr<IFileInfo> TMainForm::DocumentOfTab(const QWidget* page) const
{
    if (page == nullptr)
        return nullptr;
    const quintptr identity = page->property(DocumentIdentityProperty).value<quintptr>();
    for (const auto& document : FOpenDocuments) {
        if (reinterpret_cast<quintptr>(IdentityOf(document)) == identity)
            return document;
    }
    return nullptr;
}

void TMainForm::RemoveDocument(const std::shared_ptr<IFileInfo>& document)
{
    if (!document)
        return;
    const auto found = std::find(FOpenDocuments.begin(), FOpenDocuments.end(), document);
    if (found == FOpenDocuments.end())
        return;
    document->Subject().Detach(this);
    FChangesSeen.remove(document.get());
    FOpenDocuments.erase(found);
}

void TMainForm::SetTabCaption(QWidget* page, const QString& caption)
{
    const int index = cxPageControl->indexOf(page);
    if (index < 0)
        return;
    cxPageControl->setTabText(index, EscapeAmpersands(caption));
    if (const auto document = DocumentOfTab(page))
        cxPageControl->setTabToolTip(index, document->FileName());
}

void TMainForm::cxPageControlPageChanging(QWidget* newPage)
{
    if (newPage != nullptr) {
        FCurrentDocument = DocumentOfTab(newPage);
    } else {
        RemoveDocument(FCurrentDocument);
        FCurrentDocument.reset();
    }
    lblStatusText->setText(newPage != nullptr ? newPage->property(StatusTextProperty).toString() : QString());
    UpdateTitle();
    UpdateFileCommands();
    UpdateCancelLoadButton();
}

void TMainForm::UpdateTabCloseButtons()
{
    QTabBar* bar = cxPageControl->tabBar();
    const auto side = static_cast<QTabBar::ButtonPosition>(
        bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    for (int i = 0; i < bar->count(); ++i) {
        if (QWidget* button = bar->tabButton(i, side))
            button->setVisible(i == bar->currentIndex());
    }
}

// ---- File types in the file dialogs ------------------------------------------------------------

QString TMainForm::FileTypeFilter()
{
    const TvtnFileTypeList list;
    const TvtnPropertyBag& bag = AppSettings().Bag();
    QString filter;
    for (int i = 0; i < list.Count(); ++i) {
        QStringList patterns;
        for (const QString& item :
            TvtnFileTypeList::SplitExtensions(bag.GetString(FileTypeExtensionKey(i), QString()))) {
            if (!item.isEmpty())
                patterns.append(QStringLiteral("*.") + item);
        }
        const QString joined = patterns.join(QLatin1Char(';'));
        filter += list.Items(i)->Name + QStringLiteral(" (") + joined + QStringLiteral(")|") + joined
            + QStringLiteral("|");
    }
    return filter;
}

QStringList TMainForm::DialogNameFilters(const QString& fileTypeFilter)
{
    // "Description|patterns|" pairs become the dialog's "Description (pattern pattern)" entries.
    const QStringList parts = fileTypeFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        const QString patterns = parts.at(i + 1);
        QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : list) {
            // Files without a period are files too.
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        const QString suffix = QStringLiteral(" (") + patterns + QStringLiteral(")");
        if (description.endsWith(suffix))
            description.chop(suffix.size());
        filters.append(description + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QStringLiteral(")"));
    }
    return filters;
}

QString TMainForm::ChangeFileExt(const QString& fileName, const QString& ext)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return fileName.left(dot) + ext;
    return fileName + ext;
}

// ---- Open and Open As --------------------------------------------------------------------------

QFileDialog* TMainForm::OpenDialog(bool openAs)
{
    QFileDialog*& dialog = openAs ? FOpenAsDialog : FOpenDialog;
    if (dialog == nullptr) {
        dialog = new QFileDialog(this);
        dialog->setObjectName(openAs ? QStringLiteral("OpenAsDialog") : QStringLiteral("OpenDialog"));
        dialog->setWindowTitle(openAs ? QStringLiteral("Open As") : QStringLiteral("Open"));
        // Qt's own dialog everywhere: the same on every desktop, and one the program can steer.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Open takes several files at once, each to its own tab; Open As asks for one file's type.
        dialog->setFileMode(openAs ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);
    }
    return dialog;
}

void TMainForm::actFileOpenBeforeExecute(bool openAs)
{
    QFileDialog* dialog = OpenDialog(openAs);
    const int previous = dialog->nameFilters().isEmpty() ? -1 : SelectedFilterIndex(*dialog);
    const QStringList filters = DialogNameFilters(FileTypeFilter() + QStringLiteral("All Files (*.*)|*.*"));
    dialog->setNameFilters(filters);
    // The choice made last time stays, as long as the list still has that entry.
    if (previous >= 0 && previous < filters.size())
        dialog->selectNameFilter(filters.at(previous));
}

void TMainForm::RunOpenDialog(bool openAs)
{
    actFileOpenBeforeExecute(openAs);
    QFileDialog* dialog = OpenDialog(openAs);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    const QStringList files = dialog->selectedFiles();
    for (const QString& file : files)
        actFileOpenAccept(openAs, file);
}

void TMainForm::actFileOpenAccept(bool openAs, const QString& fileName)
{
    OpenDocument(fileName, false, openAs);
    AddRecentFile(fileName);
}

// ---- Save and Save As --------------------------------------------------------------------------

QFileDialog* TMainForm::SaveAsDialog()
{
    if (FSaveAsDialog == nullptr) {
        FSaveAsDialog = new QFileDialog(this);
        FSaveAsDialog->setObjectName(QStringLiteral("SaveAsDialog"));
        FSaveAsDialog->setWindowTitle(QStringLiteral("Save As"));
        // Qt's own dialog, so that the proposed name can follow the chosen type.
        FSaveAsDialog->setOption(QFileDialog::DontUseNativeDialog);
        FSaveAsDialog->setAcceptMode(QFileDialog::AcceptSave);
        FSaveAsDialog->setFileMode(QFileDialog::AnyFile);
        connect(FSaveAsDialog, &QFileDialog::filterSelected, this, &TMainForm::actFileSaveAsSaveDialogTypeChange);

        // The encoding to save in, under the file type (Qt's own dialog lays out on a grid).
        FSaveAsEncoding = new QComboBox(FSaveAsDialog);
        FSaveAsEncoding->setObjectName(QStringLiteral("cboEncoding"));
        const std::vector<TvtnTextFormat> formats = SaveAsFormats();
        for (size_t i = 0; i < formats.size(); ++i)
            FSaveAsEncoding->addItem(TextFormatName(formats[i]), int(i));
        auto* label = new QLabel(QStringLiteral("&Encoding:"), FSaveAsDialog);
        label->setObjectName(QStringLiteral("lblEncoding"));
        label->setBuddy(FSaveAsEncoding);
        if (auto* grid = qobject_cast<QGridLayout*>(FSaveAsDialog->layout())) {
            const int row = grid->rowCount();
            grid->addWidget(label, row, 0);
            grid->addWidget(FSaveAsEncoding, row, 1);
        }
    }
    return FSaveAsDialog;
}

std::vector<TvtnTextFormat> TMainForm::SaveAsFormats()
{
    // UTF-16 is offered with its mark only: without one a reader cannot tell it is UTF-16.
    std::vector<TvtnTextFormat> formats;
    for (const TTextEncoding encoding : AvailableEncodings()) {
        if (encoding == TTextEncoding::Utf8)
            formats.push_back({ encoding, false });
        if (!IsSingleByte(encoding))
            formats.push_back({ encoding, true });
        else
            formats.push_back({ encoding, false });
    }
    return formats;
}

void TMainForm::actFileSaveAsBeforeExecute()
{
    QFileDialog* dialog = SaveAsDialog();
    // The dialog keeps its type between uses; the first type the first time.
    const int previous = dialog->nameFilters().isEmpty() ? 0 : SelectedFilterIndex(*dialog);
    const QStringList filters = DialogNameFilters(FileTypeFilter());
    dialog->setNameFilters(filters);
    const int index = previous < filters.size() ? previous : 0;
    if (!filters.isEmpty())
        dialog->selectNameFilter(filters.at(index));
    const QString suffix = DefaultSuffixOfType(index);
    dialog->setDefaultSuffix(suffix);
    if (FCurrentDocument) {
        // A workbook's text goes into a file of the type chosen, beside it, never over it.
        const QString name = FCurrentDocument->FileName();
        dialog->selectFile(FCurrentDocument->IsFromWorkbook() && !suffix.isEmpty()
                ? ChangeFileExt(name, QStringLiteral(".") + suffix)
                : name);
    }

    // The document's own format first chosen; one the list lacks (UTF-16 opened without a mark)
    // is added for this document.
    const TvtnTextFormat current = FCurrentDocument ? FCurrentDocument->TextFormat() : TvtnTextFormat {};
    const std::vector<TvtnTextFormat> formats = SaveAsFormats();
    while (FSaveAsEncoding->count() > int(formats.size()))
        FSaveAsEncoding->removeItem(FSaveAsEncoding->count() - 1);
    const auto found = std::find(formats.begin(), formats.end(), current);
    if (found != formats.end()) {
        FSaveAsEncoding->setCurrentIndex(int(found - formats.begin()));
    } else {
        FSaveAsEncoding->addItem(TextFormatName(current), -1);
        FSaveAsEncoding->setCurrentIndex(FSaveAsEncoding->count() - 1);
    }
}

void TMainForm::actFileSaveAsSaveDialogTypeChange(const QString&)
{
    QFileDialog* dialog = SaveAsDialog();
    const QString suffix = DefaultSuffixOfType(SelectedFilterIndex(*dialog));
    dialog->setDefaultSuffix(suffix);
    auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox == nullptr)
        return;
    const QString name = QFileInfo(nameBox->text()).fileName();
    if (name.isEmpty())
        return;
    nameBox->setText(ChangeFileExt(name, suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix));
}

void TMainForm::RunSaveAsDialog()
{
    if (!FCurrentDocument)
        return;
    actFileSaveAsBeforeExecute();
    QFileDialog* dialog = SaveAsDialog();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    std::optional<TvtnTextFormat> format;
    const int chosen = FSaveAsEncoding->currentData().toInt();
    if (const std::vector<TvtnTextFormat> formats = SaveAsFormats(); chosen >= 0 && chosen < int(formats.size()))
        format = formats[size_t(chosen)];
    actFileSaveAsAccept(dialog->selectedFiles().constFirst(), SelectedFilterIndex(*dialog) + 1, format);
}

bool TMainForm::ChangeTextFormat(const TvtnTextFormat& format, const QString& fileName)
{
    TEditorFrame* frame = ActiveFrame();
    if (frame == nullptr || !FCurrentDocument)
        return false;
    const TvtnTextFormat current = FCurrentDocument->TextFormat();
    if (format == current)
        return true;
    TSheet& sheet = frame->Sheet();
    const TUnrepresentableCell cell = FindUnrepresentableCell(sheet, format.Encoding);
    if (cell.Found) {
        ShowWarning(
            QStringLiteral("Cannot save '%1' in %2: cell %3 holds the character '%4', which %2 cannot "
                           "represent. Nothing was written.")
                .arg(fileName, EncodingName(format.Encoding), CellNameOf(cell.Column, cell.Row), cell.Character));
        return false;
    }
    const auto wait = WaitCursor();
    ConvertSheetEncoding(sheet, format.Encoding);
    FCurrentDocument->SetTextFormat(format);
    // The rows kept from the loaded file are in its old encoding: none may be copied any more. A
    // byte-order mark alone changes nothing inside the rows.
    if (format.Encoding != current.Encoding)
        FCurrentDocument->SetSourceIdentity(TvtnSourceIdentity {});
    // The conversion cleared the history; the document now differs from its file.
    FCurrentDocument->SetModified(true);
    return true;
}

void TMainForm::actFileSaveAsAccept(const QString& fileName, int filterIndex, std::optional<TvtnTextFormat> format)
{
    if (!FCurrentDocument)
        return;
    if (TEditorFrame* frame = ActiveFrame()) {
        frame->ActiveSpreadSheet()->EndEditing();
        // A running load or save holds the sheet: neither the name nor the cells may change now.
        if (format && frame->IsBusy())
            return;
    }
    if (!ConfirmReplacingWorkbook(fileName))
        return;
    if (format && !ChangeTextFormat(*format, fileName))
        return;
    FCurrentDocument->SetFileName(fileName);
    // Saved as delimited text from now on: the workbook it came from is another file.
    FCurrentDocument->SetIsFromWorkbook(false);
    FCurrentDocument->SetFileTypeIndex(filterIndex - 1);
    SaveActiveDocument();
    AddRecentFile(FCurrentDocument->FileName());
    SetTabCaption(cxPageControl->currentWidget(), FCurrentDocument->DisplayName());
    UpdateTitle();
}

bool TMainForm::ConfirmReplacingWorkbook(const QString& fileName)
{
    // The file dialog asked whether to replace a file; a workbook loses more than a text file
    // does, so the user is asked again in plain words.
    if (!QFileInfo(fileName).isFile())
        return true;
    TvtnFileTypeInspector inspector;
    try {
        inspector.Inspect(fileName);
    } catch (const std::exception&) {
        return true; // not readable: the save reports what is wrong with it
    }
    if (!inspector.IsExcelWorkbook() && !inspector.IsCompoundDocument())
        return true;
    const QString name = QFileInfo(fileName).fileName();
    const QString text = inspector.IsExcelWorkbook()
        ? QStringLiteral("%1 is an Excel workbook. Replacing it with delimited text loses its other sheets and "
                         "formatting. Replace it?")
        : QStringLiteral("%1 is an Office document. Replacing it with delimited text loses its content and "
                         "formatting. Replace it?");
    return MessageDlg(text.arg(name), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
               QMessageBox::No)
        == QMessageBox::Yes;
}

bool TMainForm::ConfirmOverwriteOfChangedFile()
{
    if (!FCurrentDocument)
        return true;
    if (!ChangedOutside(*FCurrentDocument))
        return true;
    const QString fileName = FCurrentDocument->FileName();
    return MessageDlg(
               QStringLiteral("\"%1\" was changed by another program since it was opened. Overwrite it?").arg(fileName),
               QMessageBox::Warning, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Yes;
}

void TMainForm::CheckFilesChangedOutside()
{
    if (FCheckingFiles || FClosing)
        return;
    FCheckingFiles = true;
    const auto done = qScopeGuard([this]() { FCheckingFiles = false; });
    for (int i = 0; i < cxPageControl->count(); ++i) {
        QPointer<QWidget> page = cxPageControl->widget(i);
        const std::shared_ptr<IFileInfo> document = DocumentOfTab(page);
        QPointer<TEditorFrame> frame = FrameAt(i);
        if (!document || !frame || document->IsNew() || frame->IsBusy())
            continue;
        const std::optional<TvtnSourceIdentity> now = ChangedOutside(*document);
        if (!now || FChangesSeen.value(document.get(), -1) == now->MtimeNs)
            continue;
        FChangesSeen.insert(document.get(), now->MtimeNs);
        const QString fileName = document->FileName();
        if (!document->Modified()) {
            frame->StartLoad();
            SetStatusText(QStringLiteral("\"%1\" was changed by another program and was read again.").arg(fileName));
            continue;
        }
        cxPageControl->setCurrentWidget(page);
        const QMessageBox::StandardButton answer = MessageDlg(
            QStringLiteral("\"%1\" was changed by another program. Read it again and lose your changes?").arg(fileName),
            QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No);
        // The question ran an event loop: the tab may have gone meanwhile.
        if (answer == QMessageBox::Yes && page && frame && !frame->IsBusy())
            frame->StartLoad();
    }
}

void TMainForm::SaveActiveDocument()
{
    if (!ConfirmOverwriteOfChangedFile())
        return;
    if (TEditorFrame* frame = ActiveFrame()) {
        const bool wasBusy = frame->IsBusy();
        frame->Perform(WM_SAVEFILE);
        if (!wasBusy && frame->IsBusy())
            FSavingFrames.insert(frame);
    }
    UpdateTitle();
}

// ---- Closing documents -------------------------------------------------------------------------

bool TMainForm::RefuseBusyDocument(const std::shared_ptr<IFileInfo>& document, TEditorFrame* frame)
{
    if (!document)
        return false;
    bool loading = document->IsLoading();
    bool saving = document->IsSaving();
    // A worker that was started but has not marked the document yet, or has unmarked it but not
    // completed, still holds the sheet.
    const bool frameBusy = frame != nullptr && frame->IsBusy();
    if (!loading && !saving && !frameBusy)
        return false;
    if (!loading && !saving)
        saving = FSavingFrames.contains(frame);
    if (!saving && frame != nullptr && frame->IsLoadRunning()) {
        // Reading can stop at any time: nothing is written, the file stays as it is.
        const QMessageBox::StandardButton answer
            = MessageDlg(QStringLiteral("Stop loading file '%1' and close it?").arg(document->FileName()),
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return true;
        const QPointer<TEditorFrame> stopping(frame);
        FStoppingFrames.insert(frame);
        frame->StopLoad();
        if (!stopping)
            return true;
        FStoppingFrames.remove(frame);
        return frame->IsBusy();
    }
    const QString text = saving && !loading ? QStringLiteral("Cannot close while saving file '%1'.")
                                            : QStringLiteral("Cannot close while loading file '%1'.");
    ShowWarning(text.arg(document->FileName()));
    return true;
}

void TMainForm::LoadCancelledOnTab(TEditorFrame* frame, const QVariant& untitled)
{
    // The close conversation that stopped the load closes the tab itself.
    if (FStoppingFrames.contains(frame))
        return;
    QWidget* page = nullptr;
    for (int i = 0; i < cxPageControl->count() && page == nullptr; ++i) {
        if (FrameAt(i) == frame)
            page = cxPageControl->widget(i);
    }
    if (page == nullptr)
        return;
    const std::shared_ptr<IFileInfo> document = DocumentOfTab(page);
    if (document && untitled.isValid()) {
        // The file was opened into an untitled document that nothing had been typed into.
        document->SetFileName(untitled.toString());
        document->SetIsNew(true);
        document->SetModified(false);
        SetTabCaption(page, document->DisplayName());
        cxPageControl->setTabToolTip(cxPageControl->indexOf(page), document->FileName());
        UpdateTitle();
        UpdateFileCommands();
        return;
    }
    RemoveDocument(document);
    cxPageControl->removeTab(cxPageControl->indexOf(page));
    delete page;
    UpdateTitle();
    UpdateFileCommands();
}

void TMainForm::UpdateCancelLoadButton()
{
    const TEditorFrame* frame = ActiveFrame();
    btnCancelLoad->setVisible(frame != nullptr && frame->IsLoadRunning());
}

bool TMainForm::QuerySaveActive()
{
    if (TEditorFrame* frame = ActiveFrame())
        frame->ActiveSpreadSheet()->EndEditing();
    if (!FCurrentDocument || !FCurrentDocument->Modified())
        return true;
    const QMessageBox::StandardButton answer
        = MessageDlg(QStringLiteral("Do you want to save the changes to %1?").arg(FCurrentDocument->FileName()),
            QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
            QMessageBox::Cancel);
    switch (answer) {
    case QMessageBox::Yes:
        // The save runs on a worker and clears the modified flag when it ends, so the close stops
        // here; closing again after the save goes through without a question.
        actFileSaveExecute();
        return FCurrentDocument && !FCurrentDocument->Modified();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TMainForm::CloseActiveDocument()
{
    QWidget* page = cxPageControl->currentWidget();
    if (page == nullptr)
        return;
    RemoveDocument(DocumentOfTab(page));
    // Removing the tab activates a neighbour (or none), which sets the current document.
    cxPageControl->removeTab(cxPageControl->indexOf(page));
    delete page;
}

bool TMainForm::cxPageControlCanClose()
{
    QWidget* page = cxPageControl->currentWidget();
    if (page == nullptr)
        return false;
    FCurrentDocument = DocumentOfTab(page);
    if (RefuseBusyDocument(FCurrentDocument, ActiveFrame()))
        return false;
    if (!QuerySaveActive())
        return false;
    RemoveDocument(FCurrentDocument);
    FCurrentDocument.reset();
    cxPageControl->removeTab(cxPageControl->indexOf(page));
    delete page;
    return true;
}

bool TMainForm::CloseAllDocuments()
{
    bool result = true;
    while (cxPageControl->count() > 0) {
        const std::shared_ptr<IFileInfo> document = DocumentOfTab(cxPageControl->currentWidget());
        TEditorFrame* frame = ActiveFrame();
        // A load that the user stops closes like an idle document; anything else stops here.
        if (document && (document->IsLoading() || document->IsSaving() || (frame && frame->IsBusy()))
            && RefuseBusyDocument(document, frame))
            return false;
        result = QuerySaveActive();
        if (!result)
            return false;
        // The hourglass while the frame goes (its remembered widths may be written); not over the
        // questions.
        const auto wait = WaitCursor();
        CloseActiveDocument();
    }
    return result;
}

// ---- Recent files ------------------------------------------------------------------------------

void TMainForm::AddRecentFile(const QString& fileName)
{
    for (qsizetype i = FRecentFiles.size() - 1; i >= 0; --i) {
        if (FRecentFiles.at(i).compare(fileName, Qt::CaseInsensitive) == 0)
            FRecentFiles.removeAt(i);
    }
    FRecentFiles.prepend(fileName);
    while (FRecentFiles.size() > MaxRecentFiles)
        FRecentFiles.removeLast();
    UpdateRecentFilesMenu();
}

void TMainForm::UpdateRecentFilesMenu()
{
    // A fixed set of entries, relabelled: an entry is never deleted while its own click runs.
    const QList<QAction*> entries = miReopen->actions();
    for (int i = 0; i < entries.size(); ++i) {
        QAction* entry = entries.at(i);
        const bool used = i < FRecentFiles.size();
        entry->setVisible(used);
        if (used) {
            entry->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(EscapeAmpersands(FRecentFiles.at(i))));
            entry->setStatusTip(FRecentFiles.at(i));
        }
    }
    miReopen->menuAction()->setEnabled(!FRecentFiles.isEmpty());
}

void TMainForm::ReopenWithEncoding(TTextEncoding encoding)
{
    TEditorFrame* frame = ActiveFrame();
    // A document whose load failed may be read again.
    if (frame == nullptr || !FCurrentDocument || FCurrentDocument->IsNew()
        || !(FCurrentDocument->CanSaveInPlace() || FCurrentDocument->IsIncomplete()))
        return;
    // A running load or save holds the sheet; the command waits for the user to ask again.
    if (frame->IsBusy())
        return;
    // Reading again drops the changes: the user saves or discards them first, as for a close.
    if (!QuerySaveActive())
        return;
    // A save chosen in that question runs on; the file is read again once the user asks again.
    if (frame->IsBusy())
        return;
    FCurrentDocument->SetForcedEncoding(encoding);
    frame->StartLoad();
    UpdateTitle();
}

void TMainForm::miMRUFileListClick(int index)
{
    if (index < 0 || index >= FRecentFiles.size())
        return;
    const QString fileName = FRecentFiles.at(index);
    AddRecentFile(fileName);
    OpenDocument(fileName);
}
