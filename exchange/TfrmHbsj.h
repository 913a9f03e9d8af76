#pragma once
// The merge window "数据合并": another installation's copy of the same batch is merged into
// the working database, its applicants stamped with the chosen collection unit; the skipped
// duplicates are listed and may be saved as a workbook.

#include <QComboBox>
#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;

namespace kel {
class Dataset;
class DatasetModel;
class TkelDataModule;

// The unit list: typing is discarded (only a listed unit can be chosen) and every drop-down
// reloads the list first.
class UnitCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    std::function<void()> dropDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TfrmHbsj : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHbsj(TkelDataModule& dm, QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QPushButton* Button1; // 选择
    QLineEdit* edtSj;
    QLabel* Label2;
    UnitCombo* ComboBox1;
    QPushButton* Button2; // 管理采集单位
    QGroupBox* GroupBox2;
    QTableView* DBGrid1;
    QPushButton* BitBtn1; // 导入
    QPushButton* BitBtn2; // 退出
    QStatusBar* StatusBar1;
    QLabel* panels[2];

    void Button1Click();
    void Button2Click();
    void ComboBox1DropDown();
    void BitBtn1Click();

    // After a merge: the registration window shows the new list.
    std::function<void()> afterMerge;

private:
    TkelDataModule& dm_;
    Dataset* duplicates_;
    DatasetModel* model_;
};

// Creates the window, shows it modally and frees it.
void ShowfrmHbsj(TkelDataModule& dm, QWidget* parent, std::function<void()> afterMerge = {});

} // namespace kel
