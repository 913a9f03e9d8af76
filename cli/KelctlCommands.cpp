/*
 * Finds the command named on the command line in one table and runs it; the same table supplies
 * the help text, so a command is added in a single place. Before a command runs, the program
 * folder and database are checked unless its entry says that it can do without them. The small
 * commands that show the state, create the database and set an operator account are implemented
 * here as well, the last with a password read from standard input. Failures are thrown as Error
 * and a command's return value is the exit status.
 */
#include "cli/KelctlCommands.h"

#include "app/ProgramFolder.h"
#include "common/AppPaths.h"
#include "common/Error.h"
#include "data/KelDataModule.h"
#include "data/Session.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <iostream>

#include <termios.h>
#include <unistd.h>

namespace kel::cli {

namespace {

void print(std::FILE* out, const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), out);
}

// The program folder as the operator named it: without the trailing separator.
QString folderText() {
    return QDir::toNativeSeparators(QDir::cleanPath(AppPath()));
}

// Every command but init-db works on an existing working database. Checked before anything
// runs, because opening the data module would create the database (and the folder) that a
// mistyped --home should never leave behind.
void requireDatabase() {
    const QString folder = folderText();
    // The folder is tested before the database so that the message names the part that is really
    // absent. The single arg() fills both %1 marks, so the suggested init-db command already
    // carries the right folder.
    if (!QFileInfo(AppPath()).isDir())
        throw Error(QStringLiteral("程序文件夹 %1 不存在；新的程序文件夹用 kelctl --home %1 "
                                   "init-db 创建")
                        .arg(folder));
    const QFileInfo db(AppFile(QStringLiteral("Data/bmk.db")));
    // A file of length zero holds no tables, so it is treated like a missing database instead of
    // being opened and filled in.
    if (!db.isFile() || db.size() == 0)
        throw Error(QStringLiteral("程序文件夹 %1 中没有数据库 Data/bmk.db；新的程序文件夹用 "
                                   "kelctl --home %1 init-db 创建")
                        .arg(folder));
}

int info(const Options&, std::FILE* out) {
    TkelDataModule dm(AppPath());
    // Has to come before the batch values below are read, as it brings globals() in line with the
    // database just opened.
    ReloadBatchValues(dm);
    const GlobalValues& g = globals();
    print(out, QStringLiteral("程序文件夹：") + AppPath());
    print(out, QStringLiteral("数据库：") + dm.databasePath());
    // The global values keep their own names: they are what the rest of the program calls them.
    const std::pair<const char*, QString> batch[] = {
        {"BatchPcid", g.BatchPcid},           {"BatchRecId", g.BatchRecId},
        {"BatchTitle", g.BatchTitle},         {"BatchValidBegin", g.BatchValidBegin},
        {"BatchValidEnd", g.BatchValidEnd},   {"BatchMaxTypes", g.BatchMaxTypes},
        {"BatchIssueDate", g.BatchIssueDate},
    };
    for (const auto& [name, value] : batch)
        print(out, QLatin1String(name) + QStringLiteral("：") + value);
    for (const char* table : {"bm", "grjl", "xzk", "cjdw", "bmd", "kelusers", "querytemp"}) {
        // A table name cannot be bound as a parameter, so it is joined into the statement. That is
        // acceptable only because the names come from the fixed list above and not from the
        // command line.
        const QVariant n =
            dm.db().scalar(QStringLiteral("select count(*) from ") + QLatin1String(table));
        print(out, QLatin1String(table) + QStringLiteral(" 表行数：") + n.toString());
    }
    return 0;
}

int initDb(const Options&, std::FILE* out) {
    // The folder is prepared first because the data module then opens, and if need be creates, the
    // database inside it.
    PrepareProgramFolder(AppPath());
    TkelDataModule dm(AppPath());
    print(out, QStringLiteral("数据库已就绪：") + dm.databasePath());
    return 0;
}

// Reads one line from standard input; false at the end of the input.
bool readLine(QString& text) {
    std::string line;
    // Fails only when nothing at all could be read: a last line without a newline is still
    // delivered, and an empty line counts as read and gives an empty text.
    if (!std::getline(std::cin, line))
        return false;
    // Input piped from a file with CRLF line ends keeps the CR after getline; left in place it
    // would become part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    text = QString::fromStdString(line);
    return true;
}

// Turns the terminal's echo off while the password is typed and restores it whatever
// happens. Input typed before the prompt is discarded, so nothing typed ahead is taken for
// the password unseen.
class NoEcho {
public:
    NoEcho() {
        // On failure active_ stays false, so the destructor does not write settings that were
        // never read.
        if (tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        // Changes are made to a copy, as saved_ must keep the original flags for the destructor.
        termios hidden = saved_;
        hidden.c_lflag &= tcflag_t(~ECHO);
        hidden.c_lflag |= ECHONL; // the Enter key still ends the line on the screen
        // TCSAFLUSH is what drops the input typed ahead. active_ becomes true only if the change
        // was accepted, so there is something to undo exactly when the destructor tries to.
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden) == 0;
    }
    ~NoEcho() {
        if (active_)
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

QString prompted(const QString& prompt) {
    // The prompt goes to standard error, so it stays visible when the output is redirected and
    // does not mix with the results.
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    QString text;
    // End of input at the prompt, such as Ctrl-D on an empty line, gives up instead of passing on
    // an empty password.
    if (!readLine(text))
        throw Error(QStringLiteral("没有读到密码，账号未设置"));
    return text;
}

// The password comes from standard input so that it never shows in a process list. Typed
// at a terminal it is not echoed and is asked twice, since a typing error would lock the
// operator out; from a pipe it is one line.
QString readPassword() {
    QString password;
    if (isatty(STDIN_FILENO)) {
        // Lives for both prompts and is destroyed on leaving this branch, also by a throw, so the
        // echo is back before the error can be reported.
        NoEcho hidden;
        password = prompted(QStringLiteral("密码："));
        // Compared exactly as typed: "abc" and "abc " count as different.
        if (prompted(QStringLiteral("再次输入密码：")) != password)
            throw Error(QStringLiteral("两次输入的密码不一致，账号未设置"));
    } else if (!readLine(password)) {
        throw Error(QStringLiteral("没有读到密码：set-user 从标准输入读取一行作为密码"));
    }
    // Trimming serves the test only. A password made of blanks is refused, but one with blanks
    // around it is returned with them, so they are needed at login too.
    if (password.trimmed().isEmpty())
        throw Error(QStringLiteral("密码不能为空，账号未设置"));
    return password;
}

int setUser(const Options& o, std::FILE* out) {
    const QString id = o.value(QStringLiteral("id")).trimmed();
    const QString name = o.value(QStringLiteral("name")).trimmed();
    // Both values were trimmed above, so blank ones are refused like missing ones, before the
    // database is opened.
    if (id.isEmpty() || name.isEmpty())
        throw Error(QStringLiteral("set-user 需要 --id 和 --name"));
    // Opened first: a missing or foreign database is said before the password is typed.
    TkelDataModule dm(AppPath());
    const QString password = readPassword();
    dm.SetUser(id, name, password);
    print(out, QStringLiteral("用户已设置：") + id);
    return 0;
}

// One row of the command table. Rows are filled by position, so the order of the fields matters,
// and a row that leaves out the last one gets false.
struct Command {
    // Compared as a whole with the command word, which is case-sensitive.
    const char* name;
    const char* synopsis;
    // May hold several lines; indented() sets each of them in.
    const char* help;
    // Null marks a row that exists for the help text only and cannot be run.
    std::function<int(const Options&, std::FILE*)> run;
    // True skips requireDatabase(). It is meant for a command that creates the folder itself, but
    // also serves one that needs neither folder nor database.
    bool createsFolder = false;
};

// Built once, on the first call, and listed by usage() in this order. The row "roster --fields"
// only documents a second form: the parser delivers the command "roster", so the row of that name
// runs both. "help" needs no function either, since the parser turns it into the help flag.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"info", "info", "显示程序文件夹、数据库、当前批次和各表的行数", info},
        {"init-db", "init-db",
         "创建程序文件夹、工作数据库 Data/bmk.db 和默认文件，已有的文件保持不变；\n"
         "只有这个命令会创建程序文件夹和数据库",
         initDb, true},
        {"set-user", "set-user --id 用户名 --name 姓名",
         "创建或替换操作员账号（登录时输入的是用户名）。密码从标准输入读取：\n"
         "在终端上输入时不回显并要求输入两次，从管道读取时取一行；密码不能为空",
         setUser},
        {"init-package", "init-package 参数包 [--backup-to 文件]",
         "从参数包（.zip 或自解压 .exe）初始化批次和代码表。参数包属于更新的批次时，\n"
         "上一批次的数据会被清除，清除前必须备份：用 --backup-to 指定备份文件\n"
         "（没有扩展名时加上 .db），文件已存在时还须加 --yes 才会覆盖",
         initPackage},
        {"roster", "roster --out 文件",
         "把全部考生导出为 Excel 工作簿；文件名不以 .xlsx 结尾时加上 .xlsx，\n"
         "文件已存在时须加 --yes 才会覆盖",
         roster},
        {"excel-check", "excel-check 文件",
         "检测采集点的 Excel 报名表（.xls 或 .xlsx 中名为 Sheet1 的工作表）：每个有问题的行\n"
         "在标准输出写一行（证件号码、姓名、资格种类和问题）；文件完全正确时退出码为 0",
         excelCheck},
        {"excel-import", "excel-import 文件",
         "把 Excel 报名表的每一行作为新的考生（连同完整的个人简历）导入当前批次；\n"
         "不依赖检测。某行无法保存时此前的行保留，报告该行和原因",
         excelImport},
        // Writes a file only: no program folder or database needed.
        {"excel-template", "excel-template --out 文件",
         "写出采集点填写用的空白 Excel 报名表（全部列标题，工作表 Sheet1）；\n"
         "文件名不以 .xlsx 结尾时加上 .xlsx，文件已存在时须加 --yes 才会覆盖",
         excelTemplate, true},
        {"print", "print certificates|receipt|university --out 文件 [选项]",
         "用报表模板把文档打印到 PDF 文件（文件名不以 .pdf 结尾时加上 .pdf，已存在时须加 "
         "--yes）：\n"
         "certificates [--ids-from-query 编号文件]：教师资格证书。\n"
         "  编号文件每行一个考生编号；不给时为全部状态为 4 的考生。只有有证书编号、\n"
         "  性别、民族、资格种类和任教学科代码齐全的考生才有证书页\n"
         "receipt --name 姓名 --zgzl 资格种类名称：承诺书受理凭证\n"
         "university：高校承诺书",
         printDocument},
        {"export-upload", "export-upload --out 文件名.zip [--state 状态]",
         "把全部考生（或数据状态为 --state 的考生）中状态为 3 的考生导出为网络版上传文件：\n"
         "每 2000 人一个压缩包，名为 文件名[1].zip、文件名[2].zip ……",
         exportUpload},
        {"export-merge", "export-merge --out 文件.db [--state 状态]",
         "把全部考生（或数据状态为 --state 的考生）导出为单机版合并文件；\n"
         "文件已存在时须加 --yes 才会覆盖",
         exportMerge},
        {"receive", "receive 数据包",
         "接收下发数据：导入数据包中的人员数据（按 conf/webtodata 对应），\n"
         "已有的考生更新，其余的增加，数据状态都为 4",
         receive},
        {"backup", "backup --out 文件",
         "把工作数据库备份到文件（没有扩展名时加上 .db）并校验；\n"
         "文件已存在时须加 --yes 才会覆盖",
         backup},
        {"restore", "restore 文件 --yes",
         "用同一批次的备份文件替换工作数据库；之后的更改都会丢失，须加 --yes 确认", restore},
        {"merge", "merge 文件 --unit 采集单位 [--overwrite-unit] [--save-to 文件.xlsx]",
         "合并另一采集点同一批次的数据库：限制库、考生和个人简历，考生都记为该采集单位；\n"
         "--overwrite-unit：已经存在的考生也改为该采集单位；--save-to：把重复的数据存为工作簿",
         merge},
        {"query",
         "query [--name 姓名] [--sfzh 证件号码] [--zgzl 资格种类代码] [--state 数据状态代码]\n"
         "        [--unit 采集单位] [--mode export|certificate]",
         "按查询窗口的条件列出考生，每人一行（姓名-证件号码-资格种类-工作单位-毕业学校-\n"
         "所学专业-采集单位-数据状态-证书编号）。姓名和采集单位按包含查找，\n"
         "--unit \"\" 找出没有采集单位的考生；不给条件时列出全部考生。\n"
         "--mode certificate（证书打印）只列出已发证（数据状态 4 且有证书编号）的考生",
         query},
        {"roster --fields", "roster --fields \"姓名,性别,...\" --out 文件 [query 的条件和 --mode]",
         "把 query 找到的考生导出为花名册，列为所选字段（姓名总在第一列），\n"
         "字段名同“数据导出”窗口的花名册字段",
         nullptr},
        {"import-photos", "import-photos 目录",
         "把目录中以考生证件号码命名的照片（*.jpg，文件名第一个“.”之前为证件号码）存入\n"
         "考生记录；照片须符合“照片大小设置”（main.ini）的宽、长和大小。先写“总人数: ”\n"
         "和文件数，再每行写一个未导入的文件（大小不符的后加“  照片大小不符”）。\n"
         "不是可读的 JPEG 文件或照片大小未设置时导入停止，已导入的照片保留",
         importPhotos},
        {"set-state",
         "set-state 1|2|3 [--name 姓名] [--sfzh 证件号码] [--zgzl 资格种类代码] "
         "[--unit 采集单位]",
         "按登记窗口“查询”的条件找出考生（姓名按包含查找，其余按相等；不给条件时为全部考生），\n"
         "把其中没有证书编号的考生的数据状态改为 1（暂不处理）、2（不同意）或 3（同意）",
         setState},
        {"delete",
         "delete [--name 姓名] [--sfzh 证件号码] [--zgzl 资格种类代码] [--unit 采集单位] "
         "--yes",
         "按登记窗口“查询”的条件找出考生，删除他们和他们的个人简历，须加 --yes 确认；\n"
         "删除前把他们导出为花名册：--save-to 文件.xlsx（不给时不导出）",
         deleteFound},
        {"help", "help", "显示本说明（同 -h、--help）", nullptr},
    };
    return table;
}

QString indented(const char* text) {
    QString lines = QString::fromUtf8(text);
    // The first line gets its six blanks below, the following ones here: "a\nb" comes out as two
    // lines, each set in by six.
    lines.replace(QLatin1Char('\n'), QStringLiteral("\n      "));
    return QStringLiteral("      ") + lines + QLatin1Char('\n');
}

} // namespace

QString usage() {
    QString text = QStringLiteral("用法：kelctl [全局选项] 命令 [命令的参数和选项]\n\n命令：\n");
    // The synopsis is not passed through indented(), so one that spans lines has to bring its own
    // blanks, as that of query does.
    for (const Command& c : commands())
        text += QStringLiteral("  ") + QString::fromUtf8(c.synopsis) + QLatin1Char('\n') +
                indented(c.help);
    // Written by hand and not derived from the parser: a global option added to parseOptions() has
    // to be described here too.
    text += QStringLiteral(
        "\n全局选项：\n"
        "  --home 文件夹\n"
        "      程序文件夹；不给时为环境变量 VERIDAN_HOME，再没有时为 kelctl 所在的文件夹\n"
        "  --yes\n"
        "      对操作提出的每个询问（如“文件已经存在是否覆盖？”）回答“是”；\n"
        "      不加时一律回答“否”，操作随之停止\n"
        "  --save-to 文件\n"
        "      回答操作的保存文件对话框；不给时对话框视为取消（init-package 用 --backup-to，\n"
        "      roster 用 --out）\n"
        "  --open 文件\n"
        "      回答操作的打开文件对话框；不给时对话框视为取消（init-package 的参数包即是回答）\n"
        "  --folder 文件夹\n"
        "      回答操作的选择文件夹对话框\n"
        "  --verbose\n"
        "      操作进行时显示进度\n"
        "  -h, --help\n"
        "      显示本说明\n"
        "\n"
        "操作的提示、询问和错误带标题（如 [注意]）写到标准错误，结果写到标准输出。\n"
        "操作成功时退出码为 0，否则不为 0；失败的命令不会创建程序文件夹或数据库。\n");
    return text;
}

int runCommand(const Options& options, std::FILE* out) {
    // Help wins over the command, even an unknown one, and needs no database, so it also works
    // before init-db.
    if (options.help) {
        std::fputs(usage().toUtf8().constData(), out);
        return 0;
    }
    // The test of c.run passes over the rows that only document. Calling an empty std::function
    // would throw std::bad_function_call, whereas now such a name ends as an unknown command.
    for (const Command& c : commands())
        if (c.run && options.command == QLatin1String(c.name)) {
            // Checked here, ahead of the call, because the commands open the data module
            // themselves and that would already create the files.
            if (!c.createsFolder)
                requireDatabase();
            return c.run(options, out);
        }
    // Reached when no row matched; an empty command gets its own wording, as there is no name to
    // quote.
    throw Error((options.command.isEmpty() ? QStringLiteral("没有给出命令")
                                           : QStringLiteral("未知命令 %1").arg(options.command)) +
                QStringLiteral("；kelctl --help 列出全部命令和选项"));
}

} // namespace kel::cli
