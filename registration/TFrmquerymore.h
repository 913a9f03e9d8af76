#pragma once
// The applicant search "查询" of the registration window's "更多查询": eleven criteria, the
// applicants found in a grid and in querytemp, and "选择并返回" handing the search to the
// registration list. Created for one opening.

#include "query/MoreQuery.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace kel {
class DatasetModel;
class PickerCombo;
class TitledGridModel;
class TkelDataModule;
class Tfrmluru;

class TFrmquerymore : public QDialog {
    Q_OBJECT
public:
    // registration: the window whose list "选择并返回" fills (may be null in a test).
    TFrmquerymore(TkelDataModule& dm, Tfrmluru* registration, QWidget* parent = nullptr);

    // The check box of each criterion, in build order, and its input.
    QCheckBox* checkBox(MoreCriterion c) const { return checks_[static_cast<int>(c)]; }
    QWidget* input(MoreCriterion c) const { return inputs_[static_cast<int>(c)]; }

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QComboBox *CbbZgzl, *ComboBox1, *ComboBox2, *ComboBox3;
    PickerCombo *cbbByxx, *cbbSxzy;
    QTreeWidget *tvSsyx, *tvSxzy;
    QTableView* DBGrid1;
    QLabel* Label1;
    QPushButton *Button1, *Button2, *Button3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void Button1Click(); // 查询
    void Button2Click(); // 全部
    void Button3Click(); // 选择并返回
    void showRows();
    void showTree(QComboBox* list, QTreeWidget* tree);
    void pickNode(QTreeWidget* tree, QTreeWidgetItem* node);
    void applyGridColumns();

    TkelDataModule& dm_;
    Tfrmluru* registration_;
    QCheckBox* checks_[kMoreCriteria] = {};
    QWidget* inputs_[kMoreCriteria] = {};
    DatasetModel* data_ = nullptr;
    TitledGridModel* titled_ = nullptr;
    std::optional<MoreQueryStatement> last_; // the statement of the last 查询 or 全部
};

// "更多查询" of the registration window: the search shown modally over it.
void ShowMoreQueries(Tfrmluru& registration);

} // namespace kel
