#pragma once
// What the query window ("证书打印" / "数据导出") offers to the dialogs and exports that work
// on its lists, and the actions those subsystems plug into its buttons. The window registers
// itself while it is open (the main window's global reference); when it is closed the exports
// run without progress display.

#include <QString>
#include <QVariantList>

#include <functional>

class QWidget;

namespace kel {

// One entry of the result or chosen list: the text the operator sees, and the applicant's
// id kept beside it so that staging never has to take the text apart.
struct ApplicantEntry {
    QString id;
    QString text;
};

class QueryWindowAccess {
public:
    virtual ~QueryWindowAccess() = default;
    // The window itself (parent for dialogs).
    virtual QWidget* window() = 0;
    // The caption is the mode: "数据导出", anything else is certificate printing.
    virtual bool exportMode() const = 0;
    // The advanced query: the result list is replaced by the rows of this statement (entries
    // without the collection unit), the chosen list is emptied, counts and scroll width set.
    virtual void showAdvancedQueryRows(const QString& statement, const QVariantList& values) = 0;
    // Number of entries in the chosen list.
    virtual int chosenCount() const = 0;
    // StageChosenApplicants: querytemp holds exactly the chosen applicants afterwards (each
    // once), with progress on the window's gauge. Returns the number of rows staged.
    virtual int stageChosenApplicants() = 0;
    // The progress text label (Label3) shown before staging and hidden afterwards.
    virtual void showProgressText(const QString& text) = 0;
    virtual void hideProgressText() = 0;
};

// The open query window, or null.
QueryWindowAccess* openQueryWindow();
void setOpenQueryWindow(QueryWindowAccess* window);

// Buttons of the query window whose work belongs to other subsystems. A button without its
// action tells the operator so.
enum class QueryAction {
    AdvancedQuery, // "高级查询"
    UploadPackage, // "导出网络版上传文件"
    MergeDatabase, // "导出单机版合并文件"
    Print,         // "打印"
    PrintDesign,   // "打印设计"
};
using QueryActionHandler = std::function<void(QueryWindowAccess&)>;
void setQueryAction(QueryAction action, QueryActionHandler handler);
QueryActionHandler queryAction(QueryAction action);

} // namespace kel
