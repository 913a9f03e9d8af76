#pragma once
// The department window "高校院系信息": edits the tree of conf/yx and saves it after every
// change.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kel {

class TfrmYx : public QDialog {
    Q_OBJECT
public:
    // Loads conf/yx when it exists; a level error in the file is shown and the nodes before
    // it are kept.
    explicit TfrmYx(QWidget* parent = nullptr);

    QTreeWidget* tvYx;
    QLineEdit* edtName;
    QLineEdit* edtNewName;
    QPushButton* Button1; // 删除
    QPushButton* Button2; // 增加子节点
    QPushButton* Button3; // 更改
    QPushButton* Button4; // 增加同级节点

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

private:
    void FormCreate();
    void tvYxChange();
    // The checks shared by both add buttons; false (told) when the name may not be added.
    bool checkNewName(const QTreeWidgetItem* parent, bool compare);
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent);
    void selectNode(QTreeWidgetItem* node);
    void save();
    void buildLayout();
};

// Creates the window, shows it modally, frees it.
void ShowfrmYx(QWidget* parent = nullptr);

} // namespace kel
