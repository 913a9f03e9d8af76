#pragma once
// kelctl's implementations of the UI services: messages go to stderr with their title,
// questions are answered by --yes (else No), dialogs by the paths given on the command line.

#include "common/UiServices.h"

#include <QStringList>

#include <cstdio>

namespace kel {

class CliMessages : public Messages {
public:
    explicit CliMessages(bool assumeYes, std::FILE* out = stderr) : yes_(assumeYes), out_(out) {}
    void show(const QString& title, const QString& text, MsgIcon icon) override;
    bool ask(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons) override;
    int errorsShown() const { return errors_; }

private:
    bool yes_;
    std::FILE* out_;
    int errors_ = 0;
};

class CliFileDialogs : public FileDialogs {
public:
    enum class Kind { Open, Save, Folder };

    // openPath answers openFile, savePath saveFile, folderPath chooseFolder; empty cancels.
    CliFileDialogs(QString openPath, QString savePath, QString folderPath)
        : open_(std::move(openPath)), save_(std::move(savePath)), folder_(std::move(folderPath)) {}
    QString openFile(const QString& caption, const QString& filter,
                     const QString& startDir) override;
    QString saveFile(const QString& caption, const QString& filter, const QString& defaultName,
                     const QString& defaultSuffix) override;
    QString chooseFolder(const QString& caption, const QString& startDir) override;

    // True when the operation asked for a file or folder of that kind and the command line
    // had no answer, so the operation was cancelled: the command can then name the option
    // that would have answered it instead of ending silently.
    bool unanswered(Kind kind) const { return unanswered_[int(kind)]; }

private:
    QString answer(Kind kind, const QString& path);

    QString open_, save_, folder_;
    bool unanswered_[3] = {false, false, false};
};

// Prints each new status text on its own line; a quiet one prints nothing (kelctl is quiet
// unless --verbose: the operation's messages already say how it ended).
class CliProgress : public Progress {
public:
    explicit CliProgress(bool quiet = false, std::FILE* out = stderr) : quiet_(quiet), out_(out) {}
    void setRange(int minimum, int maximum) override {
        value_ = minimum;
        (void)maximum;
    }
    void setValue(int value) override { value_ = value; }
    void setText(const QString& text) override;
    int value() const override { return value_; }

private:
    bool quiet_;
    std::FILE* out_;
    int value_ = 0;
    QString last_;
};

} // namespace kel
