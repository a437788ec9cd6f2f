#include "ui/forms/MainForm.h"

#include "core/AppSettings.h"
#include "core/Errors.h"
#include "core/SettingsKeys.h"
#include "core/Utils.h"
#include "core/VersionInfo.h"
#include "csv/FileInfo.h"
#include "ui/forms/FileInformationForm.h"
#include "ui/frames/EditorFrame.h"
#include "ui/frames/FileExplorerPaneInterface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr QLatin1StringView ProductName("Tabulon CSV");
constexpr QLatin1StringView MakerName("Veltrane");

// The help contents, when help pages are built into the program.
constexpr QLatin1StringView HelpContentsResource(":/help/index.html");

// A placement value that is not a number must not keep the program from starting: the window then
// takes its default placement.
int ReadPlacement(const QString& key, int defaultValue)
{
    try {
        return AppSettings().Bag().GetInteger(key, defaultValue);
    } catch (const EConvertError&) {
        return defaultValue;
    }
}

// Splits a list stored in one value: lines ended by CR, LF or CR LF, the final break ignored.
QStringList SplitStoredList(const QString& text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// The About box until it exists as a dialog of its own: product, version and copyright from the
// program's version block.
void ShowDefaultAbout(QWidget* owner)
{
    QString product = ProductName;
    QString version;
    QString copyright;
    try {
        const TvtnVersionInfo info(ModuleFileName());
        product = info.GetValue(TvtnVersionKey::ProductName);
        version = info.GetValue(TvtnVersionKey::FileVersion);
        copyright = info.GetValue(TvtnVersionKey::LegalCopyright);
    } catch (const EvtnError&) {
        // A program file without a version block still has a name to show.
    }
    QMessageBox::about(owner, QStringLiteral("About ") + product,
        QStringLiteral("<b>%1</b><br/>Version %2<br/><br/>%3")
            .arg(product.toHtmlEscaped(), version.toHtmlEscaped(), copyright.toHtmlEscaped()));
}
} // namespace

// ---- Creation ----------------------------------------------------------------------------------

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));

    AboutHook = [](QWidget* owner) { ShowDefaultAbout(owner); };
    FileInformationHook = [](QWidget* owner, const IFileInfo& document) { ExecuteFileInformation(owner, document); };
    ShellOpenHook = [](const QString& target) { QDesktopServices::openUrl(QUrl(target)); };
    ExplorerFrameFactory = [](QWidget* parent) {
        // The explorer pane proper comes with its own module; until then the panel stays empty.
        auto* placeholder = new QWidget(parent);
        placeholder->setObjectName(QStringLiteral("ExplorerPlaceholder"));
        return placeholder;
    };

    CreateLayout();
    CreateActions();
    // After the commands: they make the icon theme usable.
    // Our own icon; the theme's spreadsheet icon only where ours is missing.
    QIcon icon(QStringLiteral(":/icons/tabulon-128.png"));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"));
    setWindowIcon(icon);
    CreateMenus();
    CreateToolBars();
    CreatePopupMenu();
    CreateStatusBar();
    CreateFileExplorerPanel();

    // The start-up sequence up to the first document.
    setAcceptDrops(true);
    FUntitledCounter = 0;
    FOpenDocuments.clear();
    FindHelpFile();
    FBusyCount = 0;
    RestoreWindowSettings();
    LoadRecentFiles();

    UpdateTitle();
    UpdateFileCommands();
}

TMainForm::~TMainForm()
{
    // The documents outlive the window where a frame or a worker still holds them: they must not
    // call back into it.
    for (const auto& document : FOpenDocuments)
        document->Subject().Detach(this);
    // The frames go while the window is whole: one that still waits for its worker lets the
    // worker report to this window until it is done.
    cxPageControl->blockSignals(true);
    while (cxPageControl->count() > 0) {
        QWidget* page = cxPageControl->widget(0);
        cxPageControl->removeTab(0);
        delete page;
    }
    FOpenDocuments.clear();
    FCurrentDocument.reset();
}

void TMainForm::CreateLayout()
{
    // The document tabs fill the middle; the explorer panel docks beside them.
    pnlPageControl = new QWidget(this);
    pnlPageControl->setObjectName(QStringLiteral("pnlPageControl"));
    auto* layout = new QVBoxLayout(pnlPageControl);
    layout->setContentsMargins(0, 4, 1, 0);
    cxPageControl = new QTabWidget(pnlPageControl);
    cxPageControl->setObjectName(QStringLiteral("cxPageControl"));
    cxPageControl->setTabsClosable(true);
    cxPageControl->setMovable(false);
    cxPageControl->setUsesScrollButtons(true);
    cxPageControl->setElideMode(Qt::ElideMiddle);
    cxPageControl->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(cxPageControl);
    setCentralWidget(pnlPageControl);

    connect(cxPageControl, &QTabWidget::currentChanged, this,
        [this](int index) { cxPageControlPageChanging(index >= 0 ? cxPageControl->widget(index) : nullptr); });
    connect(cxPageControl, &QTabWidget::tabCloseRequested, this, [this](int index) {
        // Only the active tab shows its button; a request for another tab makes it active first.
        if (index != cxPageControl->currentIndex())
            cxPageControl->setCurrentIndex(index);
        cxPageControlCanClose();
    });
}

void TMainForm::CreateStatusBar()
{
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("dxStatusBar"));
    setStatusBar(bar);

    auto* versionPanel = new QWidget(bar);
    auto* versionLayout = new QHBoxLayout(versionPanel);
    versionLayout->setContentsMargins(4, 0, 4, 0);
    versionLayout->setSpacing(4);
    lblVersionCaption = new QLabel(QStringLiteral("Version:"), versionPanel);
    lblVersionCaption->setObjectName(QStringLiteral("lblVersionCaption"));
    lblVersionCaption->setEnabled(false);
    lblVersionNumber = new QLabel(versionPanel);
    lblVersionNumber->setObjectName(QStringLiteral("lblVersionNumber"));
    lblVersionNumber->installEventFilter(this);
    versionLayout->addWidget(lblVersionCaption);
    versionLayout->addWidget(lblVersionNumber);
    versionLayout->addStretch(1);
    versionPanel->setMinimumWidth(100);
    bar->addWidget(versionPanel);

    lblStatusText = new QLabel(bar);
    lblStatusText->setObjectName(QStringLiteral("lblStatusText"));
    bar->addWidget(lblStatusText, 1);

    cxProgressBar = new QProgressBar(bar);
    cxProgressBar->setObjectName(QStringLiteral("cxProgressBar"));
    cxProgressBar->setRange(0, 100);
    cxProgressBar->setTextVisible(false);
    cxProgressBar->setFixedWidth(100);
    cxProgressBar->setMaximumHeight(16);
    bar->addPermanentWidget(cxProgressBar);
    cxProgressBar->hide();

    btnCancelLoad = new QToolButton(bar);
    btnCancelLoad->setObjectName(QStringLiteral("btnCancelLoad"));
    btnCancelLoad->setText(QStringLiteral("Cancel"));
    btnCancelLoad->setToolTip(QStringLiteral("Stop loading the file"));
    btnCancelLoad->setAutoRaise(true);
    btnCancelLoad->setMaximumHeight(18);
    bar->addPermanentWidget(btnCancelLoad);
    btnCancelLoad->hide();
    connect(btnCancelLoad, &QToolButton::clicked, this, [this]() {
        if (TEditorFrame* frame = ActiveFrame())
            frame->CancelLoad();
    });

    lblStatusPanel3 = new QLabel(bar);
    lblStatusPanel3->setObjectName(QStringLiteral("lblStatusPanel3"));
    // Wide enough for the longest format ("UTF-16 LE with BOM · CR LF") without jumping in width
    // as documents change.
    lblStatusPanel3->setMinimumWidth(lblStatusPanel3->fontMetrics().horizontalAdvance(
                                         QStringLiteral("UTF-16 LE with BOM \u00B7 CR LF, saved as CR LF"))
        + 8);
    lblStatusPanel3->setAlignment(Qt::AlignCenter);
    bar->addPermanentWidget(lblStatusPanel3);
}

void TMainForm::CreateFileExplorerPanel()
{
    dxDockPanelFileExplorer = new QDockWidget(QStringLiteral("Explorer"), this);
    dxDockPanelFileExplorer->setObjectName(QStringLiteral("dxDockPanelFileExplorer"));
    dxDockPanelFileExplorer->setFeatures(
        QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dxDockPanelFileExplorer->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    auto* host = new QWidget(dxDockPanelFileExplorer);
    host->setObjectName(QStringLiteral("dxDockPanelFileExplorerHost"));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    dxDockPanelFileExplorer->setWidget(host);
    addDockWidget(Qt::LeftDockWidgetArea, dxDockPanelFileExplorer);
    dxDockPanelFileExplorer->hide();
}

QMenu* TMainForm::createPopupMenu()
{
    // The bars cannot be customised: no menu for hiding them.
    return nullptr;
}

// ---- Start-up ----------------------------------------------------------------------------------

void TMainForm::Startup(const QStringList& arguments)
{
    OpenDocument(QString(), false, false);
    OpenCommandLineFiles(arguments);
    ShowVersionNumber();
    show();
    // Paint before anything slow (the explorer pane, an update check) happens. Requests from
    // outside (a later start's file) wait for the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    ShowFileExplorer();
    CheckForUpdateOnStart();
}

void TMainForm::OpenCommandLineFiles(const QStringList& arguments)
{
    bool opened = false;
    for (const QString& argument : arguments) {
        const QFileInfo file(argument);
        if (!file.isFile())
            continue;
        // Made absolute, so that the recent-files list still finds it from another folder.
        const QString fileName = file.absoluteFilePath();
        AddRecentFile(fileName);
        OpenDocument(fileName);
        opened = true;
    }
    if (!opened)
        OpenLastFile();
}

void TMainForm::OpenLastFile()
{
    bool openLast = false;
    try {
        openLast = AppSettings().Bag().GetBool(SKeyOpenLastFileOnStart, false);
    } catch (const EConvertError&) {
        openLast = false;
    }
    if (openLast && !FRecentFiles.isEmpty() && QFileInfo(FRecentFiles.first()).isFile())
        OpenDocument(FRecentFiles.first());
}

void TMainForm::FindHelpFile()
{
    FHelpFile = QFileInfo::exists(HelpContentsResource) ? QString(HelpContentsResource) : QString();
    actHelpContents->setEnabled(!FHelpFile.isEmpty());
}

void TMainForm::ShowVersionNumber()
{
    try {
        lblVersionNumber->setText(TvtnVersionInfo(ModuleFileName()).GetValue(TvtnVersionKey::FileVersion));
    } catch (const EvtnError&) {
        lblVersionNumber->clear();
    }
}

// ---- Window settings ---------------------------------------------------------------------------

void TMainForm::RestoreWindowSettings()
{
    const int top = ReadPlacement(SKeyMainFormTop, -1);
    const int left = ReadPlacement(SKeyMainFormLeft, -1);
    const int width = ReadPlacement(SKeyMainFormWidth, 800);
    const int height = ReadPlacement(SKeyMainFormHeight, 600);
    resize(width, height);

    // A placement that lies on no screen any more (a monitor that was unplugged) would leave the
    // window out of reach: such a window, and one never placed, is centred on the primary screen.
    const QRect wanted(left, top, width, height);
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(wanted);
    if ((top != -1 || left != -1) && onScreen) {
        move(left, top);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width / 2, height / 2));
    }

    const int explorerWidth = ReadPlacement(SKeyFileExplorerWidth, 165);
    const int explorerHeight = ReadPlacement(SKeyFileExplorerHeight, 516);
    dxDockPanelFileExplorer->resize(explorerWidth, explorerHeight);
    resizeDocks({ dxDockPanelFileExplorer }, { explorerWidth }, Qt::Horizontal);
}

void TMainForm::SaveWindowSettings()
{
    TvtnAppSettings& settings = AppSettings();
    TvtnPropertyBag& bag = settings.Bag();
    bag.SetInteger(SKeyMainFormTop, y());
    bag.SetInteger(SKeyMainFormLeft, x());
    bag.SetInteger(SKeyMainFormWidth, width());
    bag.SetInteger(SKeyMainFormHeight, height());
    QString recent;
    for (const QString& fileName : FRecentFiles)
        recent += fileName + QStringLiteral("\r\n");
    bag.SetString(SKeyMruFileList, recent);
    bag.SetBool(SKeyFileExplorerIsVisible, !dxDockPanelFileExplorer->isHidden());
    bag.SetInteger(SKeyFileExplorerWidth, dxDockPanelFileExplorer->width());
    bag.SetInteger(SKeyFileExplorerHeight, dxDockPanelFileExplorer->height());
    try {
        settings.Save();
    } catch (const EvtnError& error) {
        ShowWarning(error.Message());
    }
}

void TMainForm::LoadRecentFiles()
{
    FRecentFiles.clear();
    for (const QString& line : SplitStoredList(AppSettings().Bag().GetString(SKeyMruFileList, QString()))) {
        if (!line.isEmpty() && FRecentFiles.size() < MaxRecentFiles)
            FRecentFiles.append(line);
    }
    UpdateRecentFilesMenu();
}

// ---- File explorer pane ------------------------------------------------------------------------

void TMainForm::ShowFileExplorer()
{
    bool created = false;
    bool visible = false;
    try {
        visible = AppSettings().Bag().GetBool(SKeyFileExplorerIsVisible, false);
    } catch (const EConvertError&) {
        visible = false;
    }
    if (!FExplorerFrame && visible && ExplorerFrameFactory) {
        QWidget* host = dxDockPanelFileExplorer->widget();
        FExplorerFrame = ExplorerFrameFactory(host);
        if (FExplorerFrame)
            host->layout()->addWidget(FExplorerFrame);
        created = FExplorerFrame != nullptr;
    }
    if (!FExplorerFrame)
        return;
    dxDockPanelFileExplorer->show();
    dxDockPanelFileExplorer->raise();
    if (created) {
        setUpdatesEnabled(false);
        if (auto* pane = dynamic_cast<IFileExplorerPane*>(FExplorerFrame.data()))
            pane->SetPath(AppSettings().Bag().GetString(SKeyFileExplorerPath, QString()));
        setUpdatesEnabled(true);
        update();
    }
}

// ---- Closing the window ------------------------------------------------------------------------

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Not inside the activation itself: a question box would take the activation over.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, &TMainForm::CheckFilesChangedOutside);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // FormCloseQuery: every document must agree. A second close request while the first one asks
    // the user (a signal, the window manager) waits for that answer.
    if (FClosing) {
        event->ignore();
        return;
    }
    FClosing = true;
    const bool closed = CloseAllDocuments();
    FClosing = false;
    if (!closed) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TMainForm::CloseWhenIdle()
{
    for (int i = 0; i < TabCount(); ++i) {
        // A load has nothing to lose: it stops (and its tab closes) instead of running to its end.
        FrameAt(i)->CancelLoad();
        if (FrameAt(i)->IsBusy()) {
            QTimer::singleShot(100, this, &TMainForm::CloseWhenIdle);
            return;
        }
    }
    close();
}

void TMainForm::FormClose()
{
    for (const auto& document : FOpenDocuments)
        document->Subject().Detach(this);
    FOpenDocuments.clear();
    FCurrentDocument.reset();
    SaveWindowSettings();
}

// ---- Title -------------------------------------------------------------------------------------

namespace {
QString LineEndingCaption(const std::string& lineEnding)
{
    return lineEnding == "\n" ? QStringLiteral("LF")
        : lineEnding == "\r"  ? QStringLiteral("CR")
                              : QStringLiteral("CR LF");
}
} // namespace

QString TMainForm::TextFormatPanelText(const IFileInfo& document)
{
    // The document's own line ending as read; what Save writes when it differs (or when the
    // document has none yet).
    const std::string own = document.Statistics().FirstLineEnding;
    const std::string saved = document.SaveLineEnding();
    QString ending = LineEndingCaption(own.empty() ? saved : own);
    if (!own.empty() && own != saved)
        ending += QStringLiteral(", saved as ") + LineEndingCaption(saved);
    return TextFormatName(document.TextFormat()) + QStringLiteral(" \u00B7 ") + ending;
}

void TMainForm::UpdateTextFormatPanel()
{
    lblStatusPanel3->setText(FCurrentDocument ? TextFormatPanelText(*FCurrentDocument) : QString());
}

void TMainForm::UpdateTitle()
{
    UpdateTextFormatPanel();
    if (FCurrentDocument)
        setWindowTitle(
            ProductName + QStringLiteral(" - ") + MakerName + QStringLiteral(" - ") + FCurrentDocument->DisplayName());
    else
        setWindowTitle(ProductName + QStringLiteral(" - ") + MakerName);
}

// ---- Observer ----------------------------------------------------------------------------------

void TMainForm::Update(IInterface* owner)
{
    if (dynamic_cast<IFileInfo*>(owner) == nullptr)
        return;
    auto* access = dynamic_cast<IObjectAccess*>(owner);
    if (access == nullptr)
        return;
    void* identity = access->GetObject();
    // The workers change the loading and saving flags on their own threads; widgets are touched on
    // the main thread only. The identity is only compared, never dereferenced, once handed over.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, identity]() { UpdateDocumentCaption(identity); }, Qt::QueuedConnection);
        return;
    }
    UpdateDocumentCaption(identity);
}

void TMainForm::UpdateDocumentCaption(void* identity)
{
    QWidget* page = TabOfDocument(identity);
    if (page == nullptr)
        return;
    const std::shared_ptr<IFileInfo> document = DocumentOfTab(page);
    if (!document)
        return;
    SetTabCaption(page, document->DisplayName());
    if (page == cxPageControl->currentWidget())
        UpdateTitle();
}

// ---- Display interfaces ------------------------------------------------------------------------

void TMainForm::BeginProgress()
{
    ++FBusyCount;
    if (FBusyCount > 0)
        cxProgressBar->show();
}

void TMainForm::EndProgress()
{
    --FBusyCount;
    if (FBusyCount <= 0) {
        cxProgressBar->hide();
        FBusyCount = 0;
    }
}

void TMainForm::SetProgress(uint8_t percent)
{
    cxProgressBar->setValue(std::min<int>(percent, 100));
}

void TMainForm::ShowError(int32_t kind, const EvtnError& error)
{
    QString text = error.Message();
    if (kind == FileCreateError)
        text = QStringLiteral("File or device is read-only, or file is open in another application.\n"
                              "Use 'File > Save As' to save file under a different name.");
    ShowWarning(text);
}

void TMainForm::SetStatusText(const QString& text)
{
    lblStatusText->setText(text);
    // A document's note belongs to its tab: it comes back when the tab is shown again.
    if (QWidget* page = cxPageControl->currentWidget())
        page->setProperty(StatusTextProperty, text);
}

void TMainForm::ShowWarning(const QString& text)
{
    MessageDlg(text, QMessageBox::Warning, QMessageBox::Ok);
}

QMessageBox::StandardButton TMainForm::MessageDlg(const QString& text, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
    QMessageBox::StandardButton escapeButton)
{
    QMessageBox box(icon, ProductName, text, buttons, this);
    box.setObjectName(QStringLiteral("MessageDlg"));
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (escapeButton != QMessageBox::NoButton)
        box.setEscapeButton(escapeButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// ---- Files from outside ------------------------------------------------------------------------

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void TMainForm::dropEvent(QDropEvent* event)
{
    QStringList fileNames;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            fileNames.append(url.toLocalFile());
    }
    if (fileNames.isEmpty())
        return;
    event->acceptProposedAction();
    DropFiles(fileNames);
}

void TMainForm::DropFiles(const QStringList& fileNames)
{
    for (const QString& fileName : fileNames) {
        AddRecentFile(fileName);
        OpenDocument(fileName);
    }
}

void TMainForm::OpenHandedOverFile(const QString& fileName)
{
    // A file can arrive while the user answers a dialog, the file type chooser of another opening
    // among them; it waits until that is over.
    if (FOpeningDepth > 0 || QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(100, this, [this, fileName]() { OpenHandedOverFile(fileName); });
        return;
    }
    OpenDocument(fileName);
    AddRecentFile(fileName);
}

void TMainForm::OpenFileMessage(const QString& fileName)
{
    OpenDocument(fileName);
    AddRecentFile(fileName);
}

void TMainForm::RestoreInstance()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    // Another program cannot bring this window to the front on every desktop; the window asks for
    // it itself.
    show();
    raise();
    activateWindow();
}

// ---- The test of the error report --------------------------------------------------------------

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblVersionNumber && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        lblVersionNumberMouseDown(mouse->button(), mouse->modifiers());
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::lblVersionNumberMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    if (button == Qt::RightButton && (modifiers & all) == all)
        throw EvtnError(QStringLiteral("EurekaLog exception handling test."));
}
