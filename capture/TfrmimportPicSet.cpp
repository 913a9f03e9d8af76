/*
 * Shows three values from the [pic] section of main.ini and writes the same three keys back when
 * confirmed. The constructor fills the fields while it builds them, Button1Click checks and stores
 * them, and "取消" or Escape closes without touching the file. The fields are read-only and
 * disabled, so what is written is the text that was loaded when the window opened.
 */
#include "capture/TfrmimportPicSet.h"

#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/SlotGuard.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

namespace {

const QString kSection = QStringLiteral("pic");

QString mainIni() {
    return AppFile(QStringLiteral("main.ini"));
}

} // namespace

TfrmimportPicSet::TfrmimportPicSet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmimportPicSet"));
    setWindowTitle(QStringLiteral("照片大小设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* group = new QGroupBox(QStringLiteral("照片大小设置"), this);
    // Builds one field and loads it from its key in the same step; the object name and the ini key
    // are separate, as in edtX and "x".
    auto edit = [group](const char* name, const QString& key) {
        auto* e = new QLineEdit(group);
        e->setObjectName(QLatin1String(name));
        e->setText(ReadIniString(mainIni(), kSection, key));
        // The size is set at installation: the window shows it and keeps it as it is.
        e->setReadOnly(true);
        e->setEnabled(false);
        return e;
    };
    edtX = edit("edtX", QStringLiteral("x"));
    edtY = edit("edtY", QStringLiteral("y"));
    edtSize = edit("edtSize", QStringLiteral("size"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("宽："), group), 0, 0);
    grid->addWidget(edtX, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("长："), group), 1, 0);
    grid->addWidget(edtY, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("大小："), group), 2, 0);
    grid->addWidget(edtSize, 2, 1);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(298, 199);

    connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    // "取消" is also the Escape button: QDialog closes on Escape by itself.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmimportPicSet::Button1Click() {
    // All three fields are checked before the first write, so one bad value leaves the whole
    // section as it was. A field must hold a whole decimal number: "114" passes, while an empty
    // field or "11.5" shows the message and keeps the window open.
    for (QLineEdit* e : {edtX, edtY, edtSize}) {
        bool ok = false;
        e->text().trimmed().toInt(&ok);
        if (!ok) {
            ShowAttention(QStringLiteral("输入数字"));
            return;
        }
    }
    // The keys are written one after another, and the dialog is accepted after the last one.
    WriteIniString(mainIni(), kSection, QStringLiteral("x"), edtX->text());
    WriteIniString(mainIni(), kSection, QStringLiteral("y"), edtY->text());
    WriteIniString(mainIni(), kSection, QStringLiteral("size"), edtSize->text());
    accept();
}

void showfrmimportPicSet(QWidget* parent) {
    TfrmimportPicSet frm(parent);
    frm.exec();
}

} // namespace kel
