/*
 * Looks up majors or teaching subjects by part of their name and hands the code of the chosen row
 * to the registration window. ShowCodeLookup sets Label2 before the dialog runs, and that caption
 * is the dialog's mode: Button1Click reads it to choose what LookupCodes searches, Button2Click to
 * choose the list that receives the code. The pick goes through Tfrmluru::setPickedCode, where the
 * text change looks the code up in the tree behind that list.
 */
#include "registration/TFrmquerymore2.h"

#include "common/Messages.h"
#include "common/SlotGuard.h"
#include "common/TextUtils.h"
#include "data/KelDataModule.h"
#include "registration/Tfrmluru.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace kel {

TFrmquerymore2::TFrmquerymore2(TkelDataModule& dm, Tfrmluru* registration, QWidget* parent)
    : QDialog(parent), dm_(dm), registration_(registration) {
    setObjectName(QStringLiteral("TFrmquerymore2"));
    setWindowTitle(QStringLiteral("查询"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* nameLabel = new QLabel(QStringLiteral("名称："), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1 = new QPushButton(QStringLiteral("查询"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter in the name box runs the look-up.
    Button1->setDefault(true);
    Label2 = new QLabel(QStringLiteral("所学专业列表："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Button2 = new QPushButton(QStringLiteral("选择并返回"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Left automatic, this button would become the default while it has the focus, and Enter would
    // close the dialog instead of searching.
    Button2->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Button1, 0, 2);
    grid->addWidget(Label2, 1, 0, 1, 3);
    grid->addWidget(ListBox1, 2, 0, 1, 3);
    grid->addWidget(Button2, 3, 2);
    grid->setColumnStretch(1, 1);
    setFixedSize(520, 420);

    connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guard([this] { Button2Click(); }); });
}

void TFrmquerymore2::Button1Click() {
    const QString text = Edit1->text().trimmed();
    // An empty name returns before the list is cleared, so earlier results can still be picked.
    if (text.isEmpty()) {
        ShowPrompt(QStringLiteral("请输入查询条件！"));
        return;
    }
    ListBox1->clear();
    const CodeLookupMode mode = CodeLookupModeOf(Label2->text());
    QString typeCode;
    // A subject search is narrowed by the type chosen in the registration window; for majors, or
    // without that window, typeCode stays empty.
    if (mode == CodeLookupMode::Subject && registration_)
        typeCode = TextBefore(QStringLiteral("-"), registration_->cbbZgzl->currentText());
    ListBox1->addItems(LookupCodes(dm_.db(), mode, text, typeCode));
}

void TFrmquerymore2::Button2Click() {
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (!selected.isEmpty() && registration_) {
        // The code is the part before the underscore: a row reading A01_x gives A01.
        const QString code = TextBefore(QStringLiteral("_"), selected.first()->text());
        QComboBox* list = CodeLookupModeOf(Label2->text()) == CodeLookupMode::Subject
                              ? static_cast<QComboBox*>(registration_->cbbRjxk)
                              : registration_->cbbSxzy;
        registration_->setPickedCode(list, code);
    }
    // Closes also when no row is selected; the registration list then keeps its text.
    accept();
}

void ShowCodeLookup(Tfrmluru& registration, const QString& caption) {
    TkelDataModule* dm = TkelDataModule::instance();
    if (!dm)
        return;
    TFrmquerymore2 dialog(*dm, &registration, &registration);
    dialog.Label2->setText(caption);
    dialog.exec();
}

} // namespace kel
