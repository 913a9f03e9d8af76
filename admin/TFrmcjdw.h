#pragma once
// The collection-unit window "编辑采集单位": the units in a grid on the shared query; the
// merge window opens it and reads the unit chosen with "选择并返回".

#include "admin/CollectionUnits.h"

#include <QDialog>

class QConcatenateTablesProxyModel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace kel {
class DatasetModel;
class TitledGridModel;

class TFrmcjdw : public QDialog {
    Q_OBJECT
public:
    explicit TFrmcjdw(TkelDataModule& dm, QWidget* parent = nullptr);

    QTableView* DBGrid1;
    QPushButton* Button1; // 增加
    QPushButton* Button2; // 删除
    QPushButton* Button3; // 选择并返回

    void Button1Click();
    void Button2Click();
    void Button3Click();

    // The unit handed back by "选择并返回"; empty until then.
    const QString& chosenUnit() const { return chosen_; }
    // The row the operator types a new unit into, or -1 when there is none.
    int newRow() const;

    // Creates the window, shows it modally, frees it; the chosen unit, or empty when the
    // window was closed otherwise.
    static QString ShowFrmcjdw(QWidget* parent = nullptr);

private:
    void FormCreate();
    bool acceptEdit(int row, const QVariant& value);
    void storeNewRow();
    void dropNewRow();
    void commitOpenEditor();

    CollectionUnits units_;
    DatasetModel* data_ = nullptr;
    QStandardItemModel* pending_ = nullptr;
    QConcatenateTablesProxyModel* rows_ = nullptr;
    TitledGridModel* grid_ = nullptr;
    QString chosen_;
};

} // namespace kel
