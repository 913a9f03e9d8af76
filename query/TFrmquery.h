#pragma once
// The query window "证书打印" / "数据导出": queries fill the result list (ListBox1), the
// operator gathers applicants in the chosen list (ListBox2), and prints or exports work on the
// chosen list. In data-export mode it also exports a roster with the fields the operator
// picks (ListBox3 available, ListBox4 chosen). The caption is the mode. While the window is
// open it is the open query window of QueryWindowLinks and its gauge shows the progress.

#include "common/UiServices.h"
#include "data/WriterLock.h"
#include "query/ApplicantQuery.h"
#include "query/QueryWindowLinks.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kel {
class ApplicantListView;
class PickerCombo;
class TkelDataModule;
class TfrmMain;

class TFrmquery : public QDialog, public QueryWindowAccess {
    Q_OBJECT
public:
    TFrmquery(TkelDataModule& dm, QueryMode mode, QWidget* parent = nullptr);
    ~TFrmquery() override;

    // QueryWindowAccess.
    QWidget* window() override { return this; }
    bool exportMode() const override;
    void showAdvancedQueryRows(const QString& statement, const QVariantList& values) override;
    int chosenCount() const override;
    int stageChosenApplicants() override;
    void showProgressText(const QString& text) override;
    void hideProgressText() override;

    ApplicantListView *ListBox1, *ListBox2;
    QListWidget *ListBox3, *ListBox4;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QProgressBar* Gauge1;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8,
        *Button9, *Button10, *Button11, *Button12, *Button13, *Button14, *Button16, *Button17,
        *Button18, *Button19, *Button20, *Button21, *Button22, *Button23, *Button25, *Button26;
    // The criteria group "查询": each check box enables its input.
    QGroupBox* GroupBox1;
    QCheckBox *chkXm, *chkSfzh, *chkZgzl, *chkZsbh, *chkGzdw, *chkByxx, *chkSxzy, *chkState,
        *chkCjdw;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
    QComboBox *CbbZgzl, *ComboBox1, *ComboBox2;
    PickerCombo *cbbByxx, *cbbSxzy;
    QTreeWidget *tvSsyx, *tvSxzy;

    // The criteria the checked boxes stand for, with their inputs' texts.
    QueryCriteria criteria() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class GaugeProgress;

    void buildLists();
    void buildCriteria();
    void buildRoster();
    void buildButtons();
    void connectAll();
    void FormCreate();
    void applyMode();

    void Button1Click();  // 全部数据
    void Button14Click(); // 查询
    void moveEntries(ApplicantListView* from, ApplicantListView* to);
    void Button7Click();  // 重置
    void Button23Click(); // 清空列表
    void Button20Click(); // roster mode
    void Button10Click(); // 导出花名册
    void runAction(QueryAction action);
    void moveField(bool toChosen, bool all);
    void shiftField(int by);
    void updateFieldButtons();
    void showCounts();
    void setScrollWidth();
    void pickNode(QTreeWidget* tree, QTreeWidgetItem* node);
    void showTree(QComboBox* list, QTreeWidget* tree);
    void checkChanged(QCheckBox* box, QWidget* input);
    QStringList chosenIds() const;

    TkelDataModule& dm_;
    EntryLookups lookups_;
    std::unique_ptr<GaugeProgress> progress_;
    // Held from the staging of the chosen list to the end of the action that staged it: the
    // staged set is one table of the database, and another program staging its own while this
    // window waits in a save dialog would change what this one exports or prints.
    WriterLock staging_;
    std::unique_ptr<ui::ProgressScope> route_;
};

// Creates the window in the mode of the menu item, shows it modally, frees it.
void ShowFrmquery(TkelDataModule& dm, QueryMode mode, QWidget* parent = nullptr);

} // namespace kel
