#pragma once
// The window "导入WEB系统导出的人员数据用于打印证书": the central system's issued-data
// package is chosen, then imported with a gauge, counters and a log of the records that could
// not be stored.

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kel {
class TkelDataModule;

class TfrmSjjs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSjjs(TkelDataModule& dm, QWidget* parent = nullptr);

    QLineEdit* edtWebData;
    QPushButton* Button1; // 选择
    QProgressBar* Gauge1;
    QLabel* Label2; // 总人数：
    QLabel* Label3; // 当前：
    QLabel* Label4; // result
    QPlainTextEdit* mmolog;
    QPushButton* Button2; // 导入
    QPushButton* Button3; // 退出

    void Button1Click();
    void Button2Click();

    // After an import: the registration window shows the new list.
    std::function<void()> afterImport;

private:
    TkelDataModule& dm_;
};

// showfrmSjjs: creates the window, shows it modally, frees it.
void showfrmSjjs(TkelDataModule& dm, QWidget* parent, std::function<void()> afterImport = {});

} // namespace kel
