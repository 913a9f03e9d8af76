#pragma once
// The code look-up "查询" of the registration window's two "?" buttons: majors or teaching
// subjects found by part of their name, leaves only, each with its place in the hierarchy;
// "选择并返回" puts the chosen code into the registration window's list.

#include "query/CodeLookup.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kel {
class TkelDataModule;
class Tfrmluru;

class TFrmquerymore2 : public QDialog {
    Q_OBJECT
public:
    // registration: the window whose major or subject list receives the pick (may be null
    // in a test; the subject look-up then allows every subject group).
    TFrmquerymore2(TkelDataModule& dm, Tfrmluru* registration, QWidget* parent = nullptr);

    // The mode label: "任教学科列表：" or "所学专业列表：".
    QLabel* Label2;
    QLineEdit* Edit1;
    QListWidget* ListBox1;
    QPushButton *Button1, *Button2;

private:
    void Button1Click(); // 查询
    void Button2Click(); // 选择并返回

    TkelDataModule& dm_;
    Tfrmluru* registration_;
};

// The registration window's "?" buttons open the look-up through this.
void ShowCodeLookup(Tfrmluru& registration, const QString& caption);

} // namespace kel
