#pragma once
// The restriction window "申请资格限制库管理": the list qryXzk in a grid, an entry area, and
// adding, changing and deleting entries.

#include "admin/Restrictions.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace kel {
class DatasetModel;
class TitledGridModel;

class TfrmXzk : public QDialog {
    Q_OBJECT
public:
    explicit TfrmXzk(TkelDataModule& dm, QWidget* parent = nullptr);

    QTableView* dbgrdXzk;
    QLineEdit* edtXm;
    QLineEdit* edtSfzh;
    QComboBox* cbbZjlx;
    QDateEdit* dtpks;
    QLineEdit* edtcxsj;
    QPlainTextEdit* mmoxzyy;
    QLineEdit* edtZsbh;
    QComboBox* cbbXb;
    QComboBox* cbbMz;
    QDateEdit* dtCsrq;
    QLineEdit* edtHj;
    QLineEdit* edtGzdw;
    QPushButton* btnAppend;
    QPushButton* btnDelete;
    QPushButton* btnUpdate;
    QPushButton* btnClose;

    // A click on a grid row: remembers the entry and loads it into the entry area.
    void dbgrdXzkCellClick(int row);
    // "增加" (update false) and "修改" (update true).
    void btnAppendClick(bool update);
    void btnDeleteClick();
    // The id of the entry last clicked (empty at first).
    const QString& clickedId() const { return clickedId_; }

private:
    void FormCreate();
    void DataSource1DataChange();
    // The list moved to another entry: it becomes the entry acted on, shown in the entry
    // area unless the move came from storing what the area holds.
    void currentMoved();
    void loadCurrent();
    RestrictionEntry entry() const;
    void buildEntryArea();

    Restrictions restrictions_;
    DatasetModel* data_ = nullptr;
    TitledGridModel* grid_ = nullptr;
    QString clickedId_;
    bool storing_ = false;
};

// Creates the window, shows it modally, frees it.
void ShowfrmXzk(QWidget* parent = nullptr);

} // namespace kel
