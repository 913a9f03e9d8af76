#include "common/CliServices.h"

#include <QFileInfo>

namespace kel {
namespace {

void printLine(std::FILE* out, const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fputc('\n', out);
    std::fflush(out);
}

QString titled(const QString& title, const QString& text) {
    return title.isEmpty() ? text : QStringLiteral("[%1] %2").arg(title, text);
}

QString answerText(MsgButtons buttons, bool yes) {
    if (buttons == MsgButtons::OkCancel)
        return yes ? QStringLiteral("OK") : QStringLiteral("Cancel");
    if (buttons == MsgButtons::Ok)
        return QStringLiteral("OK");
    return yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

void CliMessages::show(const QString& title, const QString& text, MsgIcon icon) {
    if (icon == MsgIcon::Error)
        ++errors_;
    printLine(out_, titled(title, text));
}

bool CliMessages::ask(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons) {
    // The operator of kelctl answers in advance: --yes agrees to everything, else nothing.
    const bool answer = buttons == MsgButtons::Ok ? true : yes_;
    if (icon == MsgIcon::Error)
        ++errors_;
    printLine(out_, titled(title, text));
    printLine(out_, QStringLiteral("-> ") + answerText(buttons, answer));
    return answer;
}

QString CliFileDialogs::openFile(const QString&, const QString&, const QString&) {
    return open_;
}

QString CliFileDialogs::saveFile(const QString&, const QString&, const QString&,
                                 const QString& defaultSuffix) {
    if (save_.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(save_).suffix().isEmpty())
        return save_;
    QString suffix = defaultSuffix;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return save_ + QLatin1Char('.') + suffix;
}

QString CliFileDialogs::chooseFolder(const QString&, const QString&) {
    return folder_;
}

void CliProgress::setText(const QString& text) {
    if (text == last_)
        return;
    last_ = text;
    if (!quiet_ && !text.isEmpty())
        printLine(out_, text);
}

} // namespace kel
