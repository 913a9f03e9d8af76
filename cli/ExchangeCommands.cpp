/*
 * Runs the commands that move data in and out of the working database: two exports, a received
 * package, backup, restore and merge. A command checks its arguments, opens the data module and,
 * where the operation will ask for a file or a decision, puts its own answers in place first,
 * because the operation asks through the UI services while it runs. Bad usage is thrown as Error,
 * an operation that stops gives exit status 1, and results go to the given stream while
 * explanations go to standard error.
 */
#include "cli/KelctlCommands.h"

#include "common/AppPaths.h"
#include "common/CliServices.h"
#include "common/Error.h"
#include "data/Dataset.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "exchange/DataExchange.h"
#include "exchange/ExchangeExport.h"
#include "exchange/IssuedData.h"

#include <QDir>
#include <QFileInfo>

namespace kel::cli {

namespace {

void print(std::FILE* out, const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), out);
}

void printError(const QString& text) {
    std::fputs((QStringLiteral("kelctl: ") + text + QLatin1Char('\n')).toUtf8().constData(),
               stderr);
}

// The operation's save and open dialogs answered by this command's own arguments.
class Dialogs {
public:
    // previous_ is read before the body installs answers_, so it holds the services that were in
    // place until now. An empty path leaves that dialog without an answer, which counts as
    // cancelled.
    Dialogs(const QString& open, const QString& save)
        : previous_(&ui::fileDialogs()), answers_(open, save, {}) {
        ui::setFileDialogs(&answers_);
    }
    // Runs before answers_ is destroyed, also when the operation throws, so the UI services do not
    // keep a pointer to a dead object.
    ~Dialogs() { ui::setFileDialogs(previous_); }
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

private:
    FileDialogs* previous_;
    CliFileDialogs answers_;
};

// Questions of one operation answered by their own options; any other goes on to --yes.
class Answers : public Messages {
public:
    // Registers the object itself, so it has to stay alive until the operation has asked its last
    // question.
    Answers() : previous_(&ui::messages()) { ui::setMessages(this); }
    ~Answers() override { ui::setMessages(previous_); }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    // The question must equal the operation's text character for character; the title is not
    // compared. A text that differs finds no entry here and goes on to the previous services.
    void answer(const QString& question, bool yes) { answers_.insert(question, yes); }
    void show(const QString& title, const QString& text, MsgIcon icon) override {
        previous_->show(title, text, icon);
    }
    bool ask(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons) override {
        if (answers_.contains(text)) {
            // Nobody is asked in this case, so the question is shown together with the chosen
            // answer; otherwise an option would decide without a trace.
            previous_->show(
                title,
                text + (answers_.value(text) ? QStringLiteral(" 是") : QStringLiteral(" 否")),
                icon);
            return answers_.value(text);
        }
        return previous_->ask(title, text, icon, buttons);
    }

private:
    Messages* previous_;
    QHash<QString, bool> answers_;
};

// An option that was not given reads as an empty string, so missing, empty and blank values all
// end in the usage error.
QString required(const Options& o, const char* name, const QString& usage) {
    const QString value = o.value(QLatin1String(name)).trimmed();
    if (value.isEmpty())
        throw Error(usage);
    return value;
}

// Only a name without an extension gets one: with "db", "copy" becomes "copy.db" while "copy.bak"
// stays as it is.
QString withSuffix(const QString& path, const QString& suffix) {
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

} // namespace

// kelctl export-upload --out NAME.zip [--state S]
int exportUpload(const Options& o, std::FILE* out) {
    const QString target = withSuffix(
        required(o, "out", QStringLiteral("export-upload 需要 --out 文件名.zip")), "zip");
    TkelDataModule dm(AppPath());
    // The staged set is this run's until its export has ended: a window staging its own in
    // between would change what goes out.
    const WriterLock staged = dm.db().lockForWriting();
    // Without --state the value is empty, which stands for all applicants. Staging has to come
    // after the lock and before the export, which works on the staged set.
    StageApplicants(dm, o.value(QStringLiteral("state")).trimmed());
    Dialogs dialogs({}, target);
    const int n = ExportUploadPackage(dm);
    if (n < 0)
        return 1;
    print(out,
          QStringLiteral("导出完毕，共导出") + QString::number(n) + QStringLiteral("条数据！"));
    // Rounds up to whole archives of 2000: 2000 applicants give 3999 / 2000 = 1 name, 2001 give 2
    // and 0 give none. The size must agree with the one the export uses, or the names listed would
    // not match the files.
    for (int i = 1; i <= (n + 1999) / 2000; ++i)
        print(out, UploadArchiveName(target, i));
    return 0;
}

// kelctl export-merge --out FILE.db [--state S]
int exportMerge(const Options& o, std::FILE* out) {
    const QString target =
        withSuffix(required(o, "out", QStringLiteral("export-merge 需要 --out 文件名.db")), "db");
    TkelDataModule dm(AppPath());
    // The staged set is this run's until its export has ended: a window staging its own in
    // between would change what goes out.
    const WriterLock staged = dm.db().lockForWriting();
    StageApplicants(dm, o.value(QStringLiteral("state")).trimmed());
    Dialogs dialogs({}, target);
    const int n = ExportMergeDatabase(dm);
    if (n < 0) {
        // The negative count carries no reason. With the target present and --yes absent, an
        // overwrite question answered No is the likely one, so the message names the option to
        // add.
        if (QFileInfo::exists(target) && !o.yes)
            printError(QStringLiteral("文件 %1 已经存在：加 --yes 覆盖").arg(target));
        return 1;
    }
    print(out,
          QStringLiteral("导出完毕，共导出") + QString::number(n) + QStringLiteral("条数据！"));
    print(out, QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()));
    return 0;
}

// kelctl receive PACKAGE
int receive(const Options& o, std::FILE* out) {
    if (o.arguments.size() != 1)
        throw Error(QStringLiteral("receive 需要下发数据包：receive 数据包"));
    TkelDataModule dm(AppPath());
    IssuedDataCounts counts;
    IssuedDataView view;
    // Set before the call below, since the lines are reported while the package is read. They go
    // to standard error, which leaves the summary alone on the output.
    view.log = [](const QString& line) { printError(QStringLiteral("未导入：") + line); };
    switch (ReceiveIssuedData(dm, o.arguments.first(), counts, view)) {
    case ReceiveOutcome::Failed:
        return 1;
    case ReceiveOutcome::NoFile:
        printError(QStringLiteral("数据包中没有 XML 文件，未导入任何数据"));
        return 1;
    case ReceiveOutcome::Imported:
        break;
    }
    print(out, QStringLiteral("共增加 ") + QString::number(counts.added) +
                   QStringLiteral(" 条记录，更新 ") + QString::number(counts.updated) +
                   QStringLiteral(" 条记录！"));
    // Refused records do not hold back the others: with 10 added and 1 refused the summary is
    // still printed, but the status is 3 so that a script can tell.
    return counts.refused > 0 ? kSomeRecordsRefused : 0;
}

// kelctl backup --out FILE [--yes]
int backup(const Options& o, std::FILE* out) {
    const QString target =
        withSuffix(required(o, "out", QStringLiteral("backup 需要 --out 文件")), "db");
    TkelDataModule dm(AppPath());
    ReloadBatchValues(dm);
    Dialogs dialogs({}, target);
    if (!BackupDatabase(dm)) {
        if (QFileInfo::exists(target) && !o.yes)
            printError(QStringLiteral("文件 %1 已经存在：加 --yes 覆盖").arg(target));
        return 1;
    }
    print(out, QStringLiteral("数据备份成功！") + target);
    return 0;
}

// kelctl restore FILE --yes
int restore(const Options& o, std::FILE* out) {
    // The argument count, --yes and the file are all checked before the database is opened, so a
    // forgotten confirmation or a mistyped path ends the command with the working data untouched.
    if (o.arguments.size() != 1)
        throw Error(QStringLiteral("restore 需要数据库文件：restore 文件 --yes"));
    if (!o.yes)
        throw Error(QStringLiteral("数据恢复会导致在数据备份之后的所有更改都丢失：确认时加 --yes"));
    const QString path = o.arguments.first();
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("文件不存在：") + path);
    TkelDataModule dm(AppPath());
    ReloadBatchValues(dm);
    Dialogs dialogs(path, {});
    if (!RestoreDatabase(dm))
        return 1;
    print(out, QStringLiteral("数据恢复成功！当前批次：") + globals().BatchPcid);
    return 0;
}

// kelctl merge FILE --unit NAME [--overwrite-unit] [--save-to DUPLICATES.xlsx]
int merge(const Options& o, std::FILE* out) {
    if (o.arguments.size() != 1)
        throw Error(QStringLiteral("merge 需要数据库文件：merge 文件 --unit 采集单位"));
    const QString unit = required(o, "unit", QStringLiteral("merge 需要 --unit 采集单位"));
    TkelDataModule dm(AppPath());
    ReloadBatchValues(dm);
    // The column is trimmed to compare with unit, which required() has already trimmed. A unit
    // that is not listed stops the command before any record is merged.
    if (dm.db()
            .scalar(QStringLiteral("SELECT count(*) FROM cjdw WHERE trim(cjdw) = ?"), {unit})
            .toLongLong() == 0)
        throw Error(QStringLiteral("采集单位 %1 不在采集单位列表中").arg(unit));
    Answers answers;
    // Presence of the option alone means Yes. When it is absent the answer is a firm No, which
    // --yes does not change, because a question listed here does not reach the previous services.
    answers.answer(QStringLiteral("记录已经存在，是否覆盖采集单位名称？"),
                   o.values.contains(QStringLiteral("overwrite-unit")));
    answers.answer(QStringLiteral("是否保存重复的数据？"), !o.saveTo.isEmpty());
    MergeCounts counts;
    if (!MergeDatabase(dm, o.arguments.first(), unit, counts))
        return 1;
    print(out, QStringLiteral("导入") + QString::number(counts.imported) + QStringLiteral("重复") +
                   QString::number(counts.duplicates));
    // Opened after the merge so that it can list the duplicates found by it. answers is still in
    // place for the question about saving them, and duplicates leave the exit status at 0.
    Dataset duplicates(QStringLiteral("Errtemp"));
    duplicates.open(dm.db(), duplicatesStatement());
    OfferDuplicates(duplicates);
    return 0;
}

} // namespace kel::cli
