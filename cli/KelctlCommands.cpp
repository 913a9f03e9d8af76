#include "cli/KelctlCommands.h"

#include "app/Globals.h"
#include "app/ProgramFolder.h"
#include "common/AppPaths.h"
#include "common/Error.h"
#include "data/KelDataModule.h"

#include <QTextStream>

#include <functional>
#include <iostream>

namespace kel::cli {

namespace {

void print(std::FILE* out, const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), out);
}

int info(const Options&, std::FILE* out) {
    TkelDataModule dm(AppPath());
    ReloadBatchValues(dm);
    const GlobalValues& g = globals();
    print(out, QStringLiteral("program folder: ") + AppPath());
    print(out, QStringLiteral("database: ") + dm.databasePath());
    const std::pair<const char*, QString> batch[] = {
        {"BatchPcid", g.BatchPcid},           {"BatchRecId", g.BatchRecId},
        {"BatchTitle", g.BatchTitle},         {"BatchValidBegin", g.BatchValidBegin},
        {"BatchValidEnd", g.BatchValidEnd},   {"BatchMaxTypes", g.BatchMaxTypes},
        {"BatchIssueDate", g.BatchIssueDate},
    };
    for (const auto& [name, value] : batch)
        print(out, QLatin1String(name) + QStringLiteral(": ") + value);
    for (const char* table : {"bm", "grjl", "xzk", "cjdw", "bmd", "kelusers", "querytemp"}) {
        const QVariant n =
            dm.db().scalar(QStringLiteral("select count(*) from ") + QLatin1String(table));
        print(out, QLatin1String(table) + QStringLiteral(" rows: ") + n.toString());
    }
    return 0;
}

int initDb(const Options&, std::FILE* out) {
    PrepareProgramFolder(AppPath());
    TkelDataModule dm(AppPath());
    print(out, QStringLiteral("database ready: ") + dm.databasePath());
    return 0;
}

QString readPasswordFromStdin() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

int setUser(const Options& o, std::FILE* out) {
    const QString id = o.value(QStringLiteral("id")).trimmed();
    const QString name = o.value(QStringLiteral("name")).trimmed();
    if (id.isEmpty() || name.isEmpty())
        throw Error(QStringLiteral("set-user 需要 --id 和 --name"));
    // The password comes from standard input so that it never shows in a process list.
    const QString password = readPasswordFromStdin();
    TkelDataModule dm(AppPath());
    dm.SetUser(id, name, password);
    print(out, QStringLiteral("user set: ") + id);
    return 0;
}

struct Command {
    const char* name;
    const char* help;
    std::function<int(const Options&, std::FILE*)> run;
};

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"info", "program folder, database, batch values and row counts", info},
        {"init-db", "create the working database and the default files if missing", initDb},
        {"set-user",
         "--id ID --name NAME: create or replace the operator account "
         "(password read from standard input)",
         setUser},
        {"init-package",
         "PACKAGE [--backup-to FILE]: initialise the system from a parameter "
         "package",
         initPackage},
        {"roster", "--out FILE.xlsx: all applicants as a workbook", roster},
    };
    return table;
}

} // namespace

QString usage() {
    QString text = QStringLiteral(
        "usage: kelctl [--home DIR] [--yes] [--save-to FILE] [--open FILE] COMMAND [options]\n"
        "commands:\n");
    for (const Command& c : commands())
        text += QStringLiteral("  %1  %2\n")
                    .arg(QLatin1String(c.name), -10)
                    .arg(QString::fromUtf8(c.help));
    return text;
}

int runCommand(const Options& options, std::FILE* out) {
    for (const Command& c : commands())
        if (options.command == QLatin1String(c.name))
            return c.run(options, out);
    throw Error(options.command.isEmpty()
                    ? usage()
                    : QStringLiteral("未知命令 %1\n").arg(options.command) + usage());
}

} // namespace kel::cli
