#pragma once
// The registration window "教师资格录入": the applicant list with its search on the left, the
// form of one applicant with its photo and commands on the right. The main window's only MDI
// child, created on first use and kept until the program ends.

#include "admin/CodeWidgets.h"
#include "query/FieldConf.h"
#include "registration/KelRcd.h"
#include "registration/RegistrationOps.h"

#include <QComboBox>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QItemSelectionModel;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSortFilterProxyModel;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace kel {
class DatasetModel;
class GridCursor;
class Shell;
class TitledGridModel;
class TkelDataModule;

class Tfrmluru : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmluru(TkelDataModule& dm, Shell* main = nullptr, QWidget* parent = nullptr);
    ~Tfrmluru() override;

    // Form.
    QComboBox *cbbZgzl, *cbbZylb, *cbbXb, *cbbMz, *cbbIDStyle, *cbbZzmm, *cbbZgxl, *cbbZgxw,
        *cbbCszy, *cbbyjs, *cbbSxpdJd, *cbbStzkJd, *cbbxxkcJd, *cbbPthJd;
    PickerCombo *cbbByxx, *cbbSxzy, *cbbJszw, *cbbRjxk;
    QLineEdit *edtXm, *edtSfzh, *edtHj, *edtGzdw, *edtCsd, *edtTxdz, *edtYb, *edtDzyx, *edtLxdh,
        *edtMobile, *edtDah, *edtZsbh, *edtJddwName, *edtJddwAdd, *edtJddwTel, *edtJddwZip, *edtMs,
        *edtMsZz, *edtSj, *edtSjZz, *edtWyhyj, *edtZr, *edtGxyj, *edtRemark, *edtbmh;
    QDateEdit *dtCsrq, *dtTbsj, *dtpWyhyj;
    QGroupBox* rgRdjgyj;
    QRadioButton* rdjgyj[3]; // "暂不处理", "不同意", "同意"
    QLabel* lblGxyj;
    QLabel* Image1;
    QPushButton *Button4, *BitBtn2, *BitBtn4, *BitBtn5, *BitBtn6, *Button12, *Button16;
    QPushButton *btnSxzyList, *btnRjxkList; // the two "?" buttons
    // Picker trees.
    QTreeWidget *tvSxzy, *TreeView1, *TreeView2, *tvRjxk, *tvJszw, *tvSsyx;
    // List and search.
    QWidget* listPanel;
    QTableView* DBGrid1;
    QLabel* lblCount;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QLineEdit *Edit1, *Edit2;
    QComboBox *ComboBox1, *ComboBox2;
    QPushButton *Button1, *Button2, *Button5;
    // Field search (kept hidden in this window) and the batch group.
    QComboBox* cbbField;
    QGroupBox* GroupBox2;
    QLabel* lblBatch;
    QPushButton *Button9, *Button10, *Button11, *Button15;
    QWidget* formPanel;
    QScrollArea* formScroll_ = nullptr; // holds formPanel

    // Operations other windows call.
    void DBGrid1CellClick(); // load the current applicant of bmADOQuery into the form
    void ShowCount();
    void Button2Click(); // "显示全部"
    void ClearForm();    // "清除(&Q)"
    void FormShow();
    // Clear, the creation steps that fill the lists, trees and fields again, then show: after
    // a package import or a restore replaced the code tables or the applicants.
    void Rebuild();
    // After an operation replaced or changed applicants (restore, merge, issued data, Excel
    // import, photos, a batch state change): the list is read again (every applicant when
    // showAll), the applicant that was current stays current where it still exists, its
    // values are shown and the buttons follow; with none left the form is empty.
    void ApplicantsChanged(bool showAll);
    // The id of the list's current applicant, or empty; and making the applicant of that id
    // current again in the list as it now is (the row the list highlights when it is gone).
    QString currentApplicantId() const;
    void ShowApplicant(const QString& id);
    // A code chosen in the code look-up window; puts the buttons into the edited state.
    void setPickedCode(QComboBox* list, const QString& itemText);

    const QVector<FieldConfEntry>& fieldConf() const { return fieldConf_; }
    const QByteArray& photo() const { return photo_; }
    bool isLoading() const { return loading_.value_or(false); }
    // The form holds changes the operator made since the applicant was loaded, the form
    // cleared or the record saved.
    bool isModified() const { return modified_; }
    RegistrationInput formInput();
    QString sortTitle(int column) const; // the grid's title of a column of bmADOQuery

    // Opens the code look-up window for a "?" button: (window, list, caption label).
    using CodeListHook = std::function<void(Tfrmluru&, QComboBox*, const QString&)>;
    static void setCodeListHook(CodeListHook hook);
    // Opens the advanced query window for "更多查询".
    using MoreQueriesHook = std::function<void(Tfrmluru&)>;
    static void setMoreQueriesHook(MoreQueriesHook hook);
    // Runs the camera (webcam false) or webcam capture window modally; a capture leaves its
    // picture as "temp.jpg" in the program folder.
    using CaptureHook = std::function<void(QWidget* parent, bool webcam)>;
    static void setCaptureHook(CaptureHook hook);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void buildList();
    void buildTrees();
    void buildLayout();
    void connectHandlers();
    void fillLists();
    void buildPickerTrees();
    void applyGridColumns();
    void setBatchEnabled(bool enabled);
    void setLoadedButtons();
    void showCurrentRow();
    void markEdited();  // a change while not loading
    void enterEdited(); // a pick, photo or capture: whatever the flag
    // Before the form shows another applicant (or none): true when it holds no unsaved
    // change, or the operator gives the change up.
    bool mayLeaveForm();
    void applyPositions(const SelectionPositions& positions);
    void setOpinion(int choice);
    int opinion() const;
    void setPhoto(const QByteArray& jpeg);
    QString subjectGroup(const QString& typeCode);
    QTreeWidget* subjectTree();
    void showTree(QComboBox* list, QTreeWidget* tree);
    void findInTree(QComboBox* list, QTreeWidget* tree);
    void pickNode(QTreeWidget* tree, QTreeWidgetItem* node);

    // Handlers.
    void cbbZgzlChange();
    void edtSfzhExit();
    void BitBtn2Click(); // "清除(&Q)": clears after the unsaved-change question
    void BitBtn4Click();
    void BitBtn6Click();
    void BitBtn5Click();
    void Button4Click();
    void Button1Click();
    void Button5Click();
    void Image1Click();
    void captureClick(bool webcam);
    void batchFlagClick(const QString& flag);
    void Button15Click();
    void lookupClick(QComboBox* list, const QString& caption);
    void titleClick(int section);
    void DBGrid1DblClick();
    void applyListWidth(); // the list panel's width in the layout wide_ names
    void afterSave(bool added);

    TkelDataModule& dm_;
    Shell* main_;
    RegistrationOps ops_;
    KelRcd record_;
    std::optional<bool> loading_; // unset until the first applicant was loaded
    bool finding_ = false;
    bool modified_ = false;
    bool leavingId_ = false;
    bool wide_ = false;
    int listWidth_ = 193; // the grid's width in the normal layout
    int wideWidth_ = 500; // and in the wide one
    QByteArray photo_;
    bool passed_[5] = {}; // sxpdjd, stzkjd, ms, sj, wyhyj
    QString sortField_;
    bool sortAscending_ = true;
    QVector<FieldConfEntry> fieldConf_;
    QVector<QComboBox*> codeLists_;
    QButtonGroup* opinionGroup_;
    DatasetModel* model_;
    QSortFilterProxyModel* sorted_;
    TitledGridModel* titled_;
    GridCursor* cursor_ = nullptr;
};

// The registration command's window: creates the MDI child, adds it to the main window's MDI
// area and shows it maximised; installs the refresh the system initialisation calls.
QWidget* CreateFrmluru(Shell& main);
// The form of the shell's open registration window, or null.
Tfrmluru* RegistrationForm(const Shell& shell);

} // namespace kel
