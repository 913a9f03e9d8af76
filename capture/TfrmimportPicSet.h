#pragma once
// "照片大小设置": shows the photo size of main.ini [pic] (width, height, largest data size in
// kilobytes) and writes it back on "确定".

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kel {

class TfrmimportPicSet : public QDialog {
public:
    explicit TfrmimportPicSet(QWidget* parent = nullptr);

    QLineEdit* edtX;
    QLineEdit* edtY;
    QLineEdit* edtSize;
    QPushButton* Button1; // "确定"
    QPushButton* Button2; // "取消"

private:
    void Button1Click();
};

// The main window's "照片大小设置": the window, modal, freed when it closes.
void showfrmimportPicSet(QWidget* parent = nullptr);

} // namespace kel
