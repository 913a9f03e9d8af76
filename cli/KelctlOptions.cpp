/*
 * Sorts the arguments into Options in one pass from left to right. The first word that is not an
 * option becomes the command and later ones its arguments, while options may stand anywhere.
 * Whether an option suits the command is not checked here; a command looks up the values it needs.
 */
#include "cli/KelctlOptions.h"

#include "common/Error.h"

namespace kel::cli {

namespace {
// Options of the commands that take a value.
const QStringList kValueOptions = {
    QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("out"),
    QStringLiteral("backup-to"), QStringLiteral("zgzl"), QStringLiteral("ids-from-query"),
    QStringLiteral("unit"), QStringLiteral("state"),
    // kelctl query and roster --fields
    QStringLiteral("sfzh"), QStringLiteral("mode"), QStringLiteral("fields")};
} // namespace

Options parseOptions(const QStringList& args) {
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Moves i on, so the loop does not see the value again. a is bound to the list element and
        // still names the option afterwards.
        auto next = [&]() -> QString {
            if (i + 1 >= args.size())
                throw Error(QStringLiteral("选项 %1 缺少参数").arg(a));
            return args[++i];
        };
        // The dash test has to follow all known options, as it rejects whatever is left. A lone
        // "-" passes it as a plain word, and a repeated option keeps its last value.
        if (a == QLatin1String("--home"))
            o.home = next();
        else if (a == QLatin1String("--yes"))
            o.yes = true;
        else if (a == QLatin1String("--verbose"))
            o.verbose = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            o.help = true;
        else if (a == QLatin1String("--save-to"))
            o.saveTo = next();
        else if (a == QLatin1String("--open"))
            o.openFile = next();
        else if (a == QLatin1String("--folder"))
            o.folder = next();
        else if (a == QLatin1String("--overwrite-unit"))
            o.values.insert(a.mid(2), QStringLiteral("yes"));
        else if (a.startsWith(QLatin1String("--")) && kValueOptions.contains(a.mid(2)))
            o.values.insert(a.mid(2), next());
        else if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
            throw Error(QStringLiteral("未知选项 %1").arg(a));
        else if (o.command.isEmpty() && a == QLatin1String("help"))
            o.help = true;
        else if (o.command.isEmpty())
            o.command = a;
        else
            o.arguments.append(a);
    }
    return o;
}

} // namespace kel::cli
