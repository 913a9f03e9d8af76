/*
 * Takes a ZIP package chosen by the user, has it checked and imports it while a gauge, counters
 * and a log follow the work. Button1Click puts a path into edtWebData only after
 * CheckIssuedPackage accepts the archive, and Button2Click reads the path back from there.
 * Progress comes back through the callbacks of an IssuedDataView, which write to this window's
 * widgets. Button2 is switched off at the start of each import and on again by the next accepted
 * package.
 */
#include "exchange/TfrmSjjs.h"

#include "common/Messages.h"
#include "common/SlotGuard.h"
#include "common/UiServices.h"
#include "exchange/IssuedData.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

TfrmSjjs::TfrmSjjs(TkelDataModule& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("TfrmSjjs"));
    setWindowTitle(QStringLiteral("导入WEB系统导出的人员数据用于打印证书"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* dataLabel = new QLabel(QStringLiteral("数据："), this);
    edtWebData = new QLineEdit(this);
    edtWebData->setObjectName(QStringLiteral("edtWebData"));
    // Read-only, so the user cannot type a path that skipped the check in Button1Click.
    edtWebData->setReadOnly(true);
    Button1 = new QPushButton(QStringLiteral("选择"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* choose = new QHBoxLayout;
    choose->addWidget(dataLabel);
    choose->addWidget(edtWebData, 1);
    choose->addWidget(Button1);

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    QPalette money = Gauge1->palette();
    money.setColor(QPalette::Highlight, QColor(0xC0, 0xDC, 0xC0));
    // The percentage drawn over the light green must stay readable: dark, not the style's
    // white.
    money.setColor(QPalette::HighlightedText, Qt::black);
    Gauge1->setPalette(money);

    Label2 = new QLabel(QStringLiteral("总人数："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(QStringLiteral("当前："), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    auto* labels = new QHBoxLayout;
    labels->addWidget(Label2);
    labels->addWidget(Label3);
    labels->addWidget(Label4, 1);

    mmolog = new QPlainTextEdit(this);
    mmolog->setObjectName(QStringLiteral("mmolog"));
    mmolog->setReadOnly(true);

    Button2 = new QPushButton(QStringLiteral("导入"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("退出"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    // Keeps Enter from clicking a button, since QDialog makes its push buttons auto-default.
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choose);
    layout->addWidget(Gauge1);
    layout->addLayout(labels);
    layout->addWidget(mmolog, 1);
    layout->addLayout(buttons);
    resize(560, 400);

    connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guard([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSjjs::Button1Click() {
    const QString archive = ui::fileDialogs().openFile(
        QStringLiteral("Open Existing ZIP File"),
        QStringLiteral("ZIP Files (*.ZIP, *.EXE) (*.zip *.ZIP *.exe *.EXE)"));
    if (archive.isEmpty()) {
        ShowAttention(QStringLiteral("用户中途放弃选择zip文件！"));
        return;
    }
    // A refused package leaves the earlier path and the state of Button2 as they were.
    if (!CheckIssuedPackage(dm_, archive))
        return;
    // Shown with the platform's separators, on Windows C:\data\a.zip for C:/data/a.zip;
    // Button2Click converts back before the import.
    edtWebData->setText(QDir::toNativeSeparators(archive));
    Button2->setEnabled(true);
}

void TfrmSjjs::Button2Click() {
    // Nothing in this method enables the button again, not even after the warning below; choosing
    // a package does.
    Button2->setEnabled(false);
    if (edtWebData->text().isEmpty()) {
        ShowAttention(QStringLiteral("首先选择从web系统导出的人员数据"));
        return;
    }
    IssuedDataView view;
    view.started = [this](int total) {
        // A range of 0 to 0 would turn QProgressBar into a busy indicator, so a total of 0 gets
        // the range 0 to 1 and the gauge starts empty.
        Gauge1->setRange(0, qMax(total, 1));
        Gauge1->setValue(0);
        Label2->setText(QStringLiteral("总人数：") + QString::number(total));
    };
    view.advanced = [this](int position) {
        Gauge1->setValue(position);
        Label3->setText(QStringLiteral("当前: ") + QString::number(position));
        // Drawn at once, because the event loop does not run normally during this handler.
        Label3->repaint();
        ui::progress().keepAlive();
    };
    // The log is not cleared between imports, so lines of an earlier one stay above the new.
    view.log = [this](const QString& line) { mmolog->appendPlainText(line); };
    view.finished = [this](int added, int updated) {
        Label4->setText(QStringLiteral("共增加 ") + QString::number(added) +
                        QStringLiteral(" 条记录，更新 ") + QString::number(updated) +
                        QStringLiteral(" 条记录！"));
    };
    IssuedDataCounts counts;
    ReceiveIssuedData(dm_, QDir::fromNativeSeparators(edtWebData->text()), counts, view);
    // Runs whenever ReceiveIssuedData returns; an exception from it skips this call.
    if (afterImport)
        afterImport();
}

void showfrmSjjs(TkelDataModule& dm, QWidget* parent, std::function<void()> afterImport) {
    TfrmSjjs window(dm, parent);
    window.afterImport = std::move(afterImport);
    window.exec();
}

} // namespace kel
