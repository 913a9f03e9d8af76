/*
 * Wraps the message service in short helpers that fix the icon and buttons, and mostly the title,
 * so callers pass little more than the text. The Ask helpers return the service's answer, and how
 * a message appears is up to whatever ui::messages() returns.
 */
#include "common/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace kel {

void ShowError(const QString& text) {
    ui::messages().show(kTitleError, text, MsgIcon::Error);
}

bool ShowInfo(const QString& text) {
    // A box with only an OK button can only be closed with OK.
    ui::messages().show(QString(), text, MsgIcon::Information);
    return true;
}

QString WrittenFilesText(const QStringList& paths) {
    if (paths.isEmpty())
        return {};
    QStringList names;
    for (const QString& p : paths)
        names << QFileInfo(p).fileName();
    // The folder comes from the first path alone: /data/a.xlsx and /data/b.xlsx give /data, then
    // a.xlsx、b.xlsx. The leading \r lets the caller append the result directly to its own
    // sentence.
    return QStringLiteral("\r文件夹：") +
           QDir::toNativeSeparators(QFileInfo(paths.first()).absolutePath()) +
           QStringLiteral("\r文件：") + names.join(QStringLiteral("、"));
}

void ShowPrompt(const QString& text) {
    ui::messages().show(QGuiApplication::applicationDisplayName(), text, MsgIcon::None);
}

bool AskYesNo(const QString& text) {
    return ui::messages().ask(QString(), text, MsgIcon::Question, MsgButtons::YesNo);
}

bool AskOkCancel(const QString& text, const QString& title) {
    return ui::messages().ask(title, text, MsgIcon::Question, MsgButtons::OkCancel);
}

void ShowAttention(const QString& text) {
    ui::messages().show(kTitleAttention, text, MsgIcon::Warning);
}

void ShowNotice(const QString& text) {
    ui::messages().show(kTitleNotice, text, MsgIcon::Information);
}

bool AskQuestion(const QString& text) {
    return ui::messages().ask(kTitleQuestion, text, MsgIcon::Question, MsgButtons::YesNo);
}

bool AskConfirm(const QString& text) {
    return ui::messages().ask(kTitleConfirm, text, MsgIcon::Question, MsgButtons::YesNo);
}

} // namespace kel
