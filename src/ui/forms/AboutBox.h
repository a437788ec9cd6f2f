#pragma once

// TAboutBox: the program's name, version and copyright line, read from the version block of the
// running executable, and the address of the product's web page.

#include "core/Utils.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    // The product's page on the maker's web site.
    static constexpr QLatin1StringView WebAddress { "https://www.veltrane.com/" };

    // moduleFileName: the executable whose version block is shown (the running one by default).
    explicit TAboutBox(QWidget* owner, const QString& moduleFileName = ModuleFileName());

    QLabel* lblProductName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblWebAddress = nullptr;
    QPushButton* cxButton1 = nullptr;

private:
    void FormCreate(const QString& moduleFileName);
};
