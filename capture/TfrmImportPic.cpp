/*
 * Lets the operator pick a folder and import its photos through dm_, with a gauge, a head count
 * and a log of lines. Button1Click puts the folder into the read-only edtPicDir and Button2Click
 * reads it back from there, so that text is the link between the two. The import is called
 * directly inside Button2Click; while it lasts, running_ and the disabled buttons stop the
 * operator from closing the window or starting a second run.
 */
#include "capture/TfrmImportPic.h"

#include "capture/PhotoImport.h"
#include "common/QtServices.h"
#include "common/SlotGuard.h"
#include "common/UiServices.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kel {

TfrmImportPic::TfrmImportPic(TkelDataModule& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("TfrmImportPic"));
    setWindowTitle(QStringLiteral("照片批量导入"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* dirLabel = new QLabel(QStringLiteral("数据："), this);
    edtPicDir = new QLineEdit(this);
    edtPicDir->setObjectName(QStringLiteral("edtPicDir"));
    edtPicDir->setReadOnly(true);
    Button1 = new QPushButton(QStringLiteral("选择"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 1);
    Gauge1->setValue(0);
    Gauge1->setFormat(QStringLiteral("%p%"));
    Label2 = new QLabel(QStringLiteral("总人数："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    mmolog = new QPlainTextEdit(this);
    mmolog->setObjectName(QStringLiteral("mmolog"));
    mmolog->setReadOnly(true);
    mmolog->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmolog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Button2 = new QPushButton(QStringLiteral("导入"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("退出"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    // Buttons in a QDialog are auto-default, so Enter could press one of them; with this off,
    // Enter does not start an import by accident.
    Button2->setAutoDefault(false);
    Button1->setAutoDefault(false);
    Button3->setAutoDefault(false);

    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(dirLabel);
    dirRow->addWidget(edtPicDir, 1);
    dirRow->addWidget(Button1);
    auto* gaugeRow = new QHBoxLayout;
    gaugeRow->addWidget(Gauge1, 1);
    gaugeRow->addWidget(Label2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dirRow);
    layout->addLayout(gaugeRow);
    layout->addWidget(mmolog, 1);
    layout->addLayout(buttons);
    resize(591, 453);

    connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guard([this] { Button2Click(); }); });
    // "退出" is also the Escape button: QDialog closes on Escape by itself.
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmImportPic::Button1Click() {
    const QString folder = ui::fileDialogs().chooseFolder(QStringLiteral("选择照片目录"));
    // A cancelled chooser gives an empty string, and the folder chosen earlier then stays in
    // place.
    if (!folder.isEmpty())
        edtPicDir->setText(QDir::toNativeSeparators(folder));
}

void TfrmImportPic::Button2Click() {
    mmolog->clear();
    const QString folder = QDir::fromNativeSeparators(edtPicDir->text());
    // Listed before the buttons are held, so a failure here leaves nothing to restore.
    const QStringList entries = PhotoEntries(folder);
    // The import runs with the window painted and its buttons held until it ends, however.
    struct Hold {
        // The destructor releases the window on a normal return and on an exception from
        // ImportPhotos alike.
        TfrmImportPic* w;
        ~Hold() {
            w->running_ = false;
            for (QPushButton* b : {w->Button1, w->Button2, w->Button3})
                b->setEnabled(true);
        }
    } hold{this};
    // Set after hold exists, so there is no exit that leaves the flag on and the window impossible
    // to close.
    running_ = true;
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setEnabled(false);
    QtProgress progress(Gauge1, nullptr);
    // Declared after progress because it keeps its address: locals die in reverse order, so the
    // scope ends first, then the progress, then hold.
    ui::ProgressScope scope(&progress);
    Label2->setText(QStringLiteral("总人数: ") + QString::number(entries.size()));
    ImportPhotos(dm_, folder, entries,
                 [this](const QString& line) { mmolog->appendPlainText(line); });
    if (entries.isEmpty()) // an empty range would show the gauge as busy
        Gauge1->setRange(0, 1);
}

// QDialog sends Escape, the close box and Button3 through here; doing nothing leaves the window
// open, since QDialog ignores a close event when reject did not hide it.
void TfrmImportPic::reject() {
    if (!running_)
        QDialog::reject();
}

void showfrmImportPic(TkelDataModule& dm, QWidget* parent) {
    TfrmImportPic frm(dm, parent);
    frm.exec();
}

} // namespace kel
