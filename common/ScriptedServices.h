#pragma once
// Test implementations of the UI services: questions and dialogs are answered from queues,
// every message is recorded. A question or dialog with no queued answer is reported through
// onUnexpected (tests turn it into a failure) and answered No / cancelled.

#include "common/UiServices.h"

#include <QStringList>
#include <QVector>

#include <deque>
#include <functional>

namespace kel {

struct RecordedMessage {
    QString title;
    QString text;
    MsgIcon icon;
    MsgButtons buttons;
    bool answer;
};

class ScriptedMessages : public Messages {
public:
    void show(const QString& title, const QString& text, MsgIcon icon) override;
    bool ask(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons) override;

    void queueAnswer(bool yes) { answers.push_back(yes); }
    // Called while a message is shown (after recording it), e.g. to check a window's state.
    std::function<void(const RecordedMessage&)> onShown;
    std::function<void(const QString& what)> onUnexpected;

    std::deque<bool> answers;
    QVector<RecordedMessage> recorded;
    QStringList texts() const;
    void clear() { recorded.clear(); }
};

class ScriptedFileDialogs : public FileDialogs {
public:
    QString openFile(const QString& caption, const QString& filter,
                     const QString& startDir) override;
    QString saveFile(const QString& caption, const QString& filter, const QString& defaultName,
                     const QString& defaultSuffix) override;
    QString chooseFolder(const QString& caption, const QString& startDir) override;

    void queuePath(const QString& path) { paths.push_back(path); } // empty: cancel
    std::function<void(const QString& what)> onUnexpected;

    struct Request {
        QString kind, caption, filter, defaultName, startDir;
    };
    // Runs while a dialog is open, before it is answered: what an operator or another
    // program does meanwhile.
    std::function<void(const Request&)> whileOpen;
    std::deque<QString> paths;
    QVector<Request> requests;

private:
    QString next(Request r);
};

class ScriptedProgress : public Progress {
public:
    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    void setText(const QString& text) override;
    int value() const override { return value_; }

    int minimum = 0, maximum = 0;
    QStringList texts;
    int updates = 0;

private:
    int value_ = 0;
};

} // namespace kel
