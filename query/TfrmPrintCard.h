#pragma once
// The advanced query dialog "高级查询": conditions on single columns described by
// conf/FieldConf.xml, run into the query window's result list. Created once at program start
// and kept until the program ends, so its conditions wait for the next opening.

#include "query/AdvancedQuery.h"

#include <QComboBox>
#include <QDialog>
#include <QVector>

#include <functional>

class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kel {
class QueryWindowAccess;
class TkelDataModule;

// The value list: its drop-down may show the window's code tree instead of its own items.
class ValueCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<bool()> dropDownTree; // true: the tree was shown instead
    void showPopup() override {
        if (!dropDownTree || !dropDownTree())
            QComboBox::showPopup();
    }
};

class TfrmPrintCard : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrintCard(TkelDataModule& dm, QWidget* parent = nullptr);
    ~TfrmPrintCard() override;

    // The one dialog of the run (null before start-up created it or after it went).
    static TfrmPrintCard* instance();

    // Shows the dialog modally over the query window, whose result list "查询" fills.
    void ShowOver(QueryWindowAccess& queryWindow);
    // The dialog works on this query window (tests show it without a modal loop).
    void setQueryWindow(QueryWindowAccess* queryWindow) { queryWindow_ = queryWindow; }

    const QVector<FieldConfEntry>& fields() const { return fields_; }
    const QVector<AdvancedCondition>& conditions() const { return conditions_; }

    QComboBox *cbbField, *cbbStyle;
    ValueCombo* cbbValue;
    QDateEdit* dtValue;
    QTreeWidget* tvRjxk;
    QListWidget* ListBox1;
    QPushButton *Button2, *Button3, *Button4, *Button6, *BitBtn1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void cbbFieldChange();
    bool cbbValueDropDown();
    void showTree();
    void placeTree();
    void tvRjxkDblClick(QTreeWidgetItem* node);
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button6Click();
    const FieldConfEntry* chosenField() const;

    TkelDataModule& dm_;
    QueryWindowAccess* queryWindow_ = nullptr;
    QVector<FieldConfEntry> fields_;
    QVector<AdvancedCondition> conditions_; // beside ListBox1's items, entry for entry
};

} // namespace kel
