#pragma once
// The print settings dialog "打印设置": the receipt's preview and printer-dialog switches and
// the certificate sort keys, kept in main.ini ([print] and [printSort]).

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace kel {

class TfrmPrintSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrintSet(QWidget* parent = nullptr);

    QCheckBox* chkIsPreview;
    QCheckBox* chkShowDlg;
    QCheckBox* chkXmpy;
    QCheckBox* chkLrsj;
    QCheckBox* chkGzdw;
    QCheckBox* chkCjdw;
    QCheckBox* chkDah;
    QComboBox* cbbXmpy;
    QComboBox* cbbLrsj;
    QComboBox* cbbGzdw;
    QComboBox* cbbCjdw;
    QComboBox* cbbDah;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // "确定": writes the settings; the dialog stays open on a row checked without direction.
    void btnOkClick();

private:
    struct SortRow {
        QCheckBox* check;
        QComboBox* direction;
        const char* key;
        const char* message;
    };
    void FormShow();
    void chkIsPreviewClick();
    void sortRowClick(const SortRow& row);
    QVector<SortRow> rows_;
};

// Menu "打印" → "打印设置": created on each opening, destroyed when closed.
void ShowfrmPrintSet(QWidget* parent);

} // namespace kel
