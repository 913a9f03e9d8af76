#pragma once
// The login window "系统登录".

#include <QDialog>
#include <QSize>

class QLineEdit;
class QPushButton;

namespace kel {

// The screen is not at the recommended resolution: neither 1024 wide nor 768 high.
bool ResolutionWarningNeeded(const QSize& screen);

class TfrmDl : public QDialog {
    Q_OBJECT
public:
    // Creating it warns about the resolution, creates the data module when there is none
    // yet (throws DbError when the database cannot be opened) and pre-fills the last user.
    explicit TfrmDl(QSize screen = {}, QWidget* parent = nullptr);

    QLineEdit* edtName;
    QLineEdit* edtPwd;
    QPushButton* btnOk;
    QPushButton* btnExit;

private slots:
    void btnOkClick();
};

} // namespace kel
