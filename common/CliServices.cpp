#include "common/CliServices.h"

#include <QFileInfo>

namespace kel {
namespace {

void printLine(std::FILE* out, QString line) {
    // The program's messages break lines with a bare carriage return, which a terminal
    // would use to overwrite the start of the line.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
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
        return yes ? QStringLiteral("确定") : QStringLiteral("取消");
    if (buttons == MsgButtons::Ok)
        return QStringLiteral("确定");
    return yes ? QStringLiteral("是") : QStringLiteral("否");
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
    QString line = QStringLiteral("-> ") + answerText(buttons, answer);
    // A question answered No only because --yes was not given is the one thing the
    // operator can change from the command line, so say how.
    if (!answer)
        line += QStringLiteral("（加 --yes 则回答“%1”）").arg(answerText(buttons, true));
    printLine(out_, line);
    return answer;
}

QString CliFileDialogs::answer(Kind kind, const QString& path) {
    if (path.isEmpty())
        unanswered_[int(kind)] = true;
    return path;
}

QString CliFileDialogs::openFile(const QString&, const QString&, const QString&) {
    return answer(Kind::Open, open_);
}

QString CliFileDialogs::saveFile(const QString&, const QString&, const QString&,
                                 const QString& defaultSuffix) {
    if (save_.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(save_).suffix().isEmpty())
        return answer(Kind::Save, save_);
    QString suffix = defaultSuffix;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return save_ + QLatin1Char('.') + suffix;
}

QString CliFileDialogs::chooseFolder(const QString&, const QString&) {
    return answer(Kind::Folder, folder_);
}

void CliProgress::setText(const QString& text) {
    if (text == last_)
        return;
    last_ = text;
    if (!quiet_ && !text.isEmpty())
        printLine(out_, text);
}

} // namespace kel
