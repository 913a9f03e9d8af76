#pragma once
// The work-history window "个人简历": the resume rows of one applicant.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;

namespace kel {
class Dataset;
class DatasetModel;
class TkelDataModule;

class TfrmGrjl : public QDialog {
    Q_OBJECT
public:
    // Opens grjlADOQuery on the applicant's rows; the applicant must exist (see ShowfrmGrjl).
    TfrmGrjl(TkelDataModule& dm, const QString& applicantId, QWidget* parent = nullptr);

    QTableView* DBGrid1;
    QLineEdit* edtQsj;
    QLineEdit* edtZsj;
    QLineEdit* edtDw;
    QLineEdit* edtZw;
    QLineEdit* edtZmr;
    QPushButton* btnAppend;
    QPushButton* btnDelete;
    QPushButton* btnUpdate;
    QPushButton* Button4;

    Dataset* rows() const { return rows_; }

protected:
    // Esc is the exit button, with its check; the title-bar close box closes without it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildGrid();
    void buildLayout();
    void DBGrid1CellClick(int row);
    // The edits show the current row, or nothing when there is none.
    void showCurrentRow();
    void btnAppendClick();
    void btnUpdateClick();
    void btnDeleteClick();
    void Button4Click();

    Dataset* rows_;
    DatasetModel* model_;
    QString applicantId_;
    bool saving_ = false;
};

// Opens the window modally for the applicant and destroys it afterwards; for an id not in bm
// only "请首先添加该申请人的基本信息" is shown.
void ShowfrmGrjl(const QString& applicantId, QWidget* parent = nullptr);

} // namespace kel
