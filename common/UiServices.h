#pragma once
// The three services through which every operation talks to the operator: message boxes,
// file dialogs and progress. Windows install the Qt implementations, kelctl the command-line
// ones, tests the scripted ones, so one code path serves all three front ends.

#include <QString>

namespace kel {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, YesNo, OkCancel };

// Fixed titles of the message kinds.
inline const QString kTitleAttention = QStringLiteral("注意");
inline const QString kTitleError = QStringLiteral("错误");
inline const QString kTitleNotice = QStringLiteral("提示");
inline const QString kTitleQuestion = QStringLiteral("询问");
inline const QString kTitleConfirm = QStringLiteral("确认");

class Messages {
public:
    virtual ~Messages() = default;
    // Shows a message with an OK button only.
    virtual void show(const QString& title, const QString& text, MsgIcon icon) = 0;
    // Asks a question; true when the operator answered Yes (or OK).
    virtual bool ask(const QString& title, const QString& text, MsgIcon icon,
                     MsgButtons buttons) = 0;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Each returns the chosen path, or empty text when the operator cancelled.
    virtual QString openFile(const QString& caption, const QString& filter,
                             const QString& startDir = {}) = 0;
    // defaultName: proposed file name; defaultSuffix: added when the chosen name has none.
    // An existing file is not questioned here: the caller asks its own overwrite question.
    virtual QString saveFile(const QString& caption, const QString& filter,
                             const QString& defaultName = {},
                             const QString& defaultSuffix = {}) = 0;
    virtual QString chooseFolder(const QString& caption, const QString& startDir = {}) = 0;
};

class Progress {
public:
    virtual ~Progress() = default;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setValue(int value) = 0;
    virtual void setText(const QString& text) = 0;
    // Lets the window repaint during a long loop; called once per item.
    virtual void keepAlive() {}
    void step(int by = 1) { setValue(value() + by); }
    virtual int value() const = 0;
};

namespace ui {
Messages& messages();
FileDialogs& fileDialogs();
Progress& progress();

// Installs an implementation (not owned); nullptr restores the silent default, which
// answers every question with No and cancels every dialog.
void setMessages(Messages* impl);
void setFileDialogs(FileDialogs* impl);
void setProgress(Progress* impl);

// Routes progress to a window's gauge for the lifetime of the scope, then restores the
// previous target.
class ProgressScope {
public:
    explicit ProgressScope(Progress* target);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    Progress* previous_;
};
} // namespace ui

} // namespace kel
