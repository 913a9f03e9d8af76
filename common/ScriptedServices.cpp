/*
 * Plays the operator from queues filled beforehand: each question or dialog takes the front entry,
 * and each request is recorded for later checks. The three dialog kinds share one path queue
 * through next(), so paths must be queued in the order the dialogs open. A message that is only
 * shown takes nothing from the answer queue.
 */
#include "common/ScriptedServices.h"

namespace kel {

void ScriptedMessages::show(const QString& title, const QString& text, MsgIcon icon) {
    recorded.push_back({title, text, icon, MsgButtons::Ok, true});
    if (onShown)
        onShown(recorded.back());
}

bool ScriptedMessages::ask(const QString& title, const QString& text, MsgIcon icon,
                           MsgButtons buttons) {
    bool answer = false;
    if (answers.empty()) {
        if (onUnexpected)
            onUnexpected(title + QStringLiteral(": ") + text);
    } else {
        answer = answers.front();
        answers.pop_front();
    }
    // The answer is settled before onShown runs; an answer queued there serves the next question.
    recorded.push_back({title, text, icon, buttons, answer});
    if (onShown)
        onShown(recorded.back());
    return answer;
}

QStringList ScriptedMessages::texts() const {
    QStringList out;
    for (const RecordedMessage& m : recorded)
        out << m.text;
    return out;
}

QString ScriptedFileDialogs::openFile(const QString& caption, const QString& filter,
                                      const QString& startDir) {
    return next({QStringLiteral("open"), caption, filter, QString(), startDir});
}

// The default suffix is neither recorded nor added to the queued path.
QString ScriptedFileDialogs::saveFile(const QString& caption, const QString& filter,
                                      const QString& defaultName, const QString&) {
    return next({QStringLiteral("save"), caption, filter, defaultName, QString()});
}

QString ScriptedFileDialogs::chooseFolder(const QString& caption, const QString& startDir) {
    return next({QStringLiteral("folder"), caption, QString(), QString(), startDir});
}

QString ScriptedFileDialogs::next(Request r) {
    requests.push_back(r);
    if (whileOpen)
        whileOpen(r);
    // Looked at only after whileOpen has run, so a path queued by that callback still answers this
    // dialog.
    if (paths.empty()) {
        if (onUnexpected)
            onUnexpected(r.kind + QStringLiteral(": ") + r.caption);
        return {};
    }
    QString p = paths.front();
    paths.pop_front();
    return p;
}

void ScriptedProgress::setRange(int min, int max) {
    minimum = min;
    maximum = max;
    // The value restarts at the minimum without counting as an update.
    value_ = min;
}

void ScriptedProgress::setValue(int value) {
    value_ = value;
    ++updates;
}

void ScriptedProgress::setText(const QString& text) {
    texts << text;
}

} // namespace kel
