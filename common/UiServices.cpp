/*
 * Keeps one current implementation each of messages, file dialogs and progress, and falls back to
 * a silent one where none is set. The accessors read the pointer at each call, so a replacement
 * takes effect at the next call. The pointers are shared by the whole process and have no locking.
 */
#include "common/UiServices.h"

namespace kel {
namespace {

// What runs when nothing is installed (early start-up, library code under a bare test):
// it never blocks and never agrees to anything.
class SilentMessages : public Messages {
public:
    void show(const QString&, const QString&, MsgIcon) override {}
    bool ask(const QString&, const QString&, MsgIcon, MsgButtons) override { return false; }
};

class SilentFileDialogs : public FileDialogs {
public:
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};

class SilentProgress : public Progress {
public:
    // The count is kept though nothing is shown, because step() adds to value(): setRange(0, 10)
    // and two steps give 2.
    void setRange(int minimum, int) override { value_ = minimum; }
    void setValue(int value) override { value_ = value; }
    void setText(const QString&) override {}
    int value() const override { return value_; }

private:
    int value_ = 0;
};

SilentMessages silentMessages;
SilentFileDialogs silentFileDialogs;
SilentProgress silentProgress;

// An installed object must be replaced or reset to nullptr before it is destroyed.
Messages* currentMessages = nullptr;
FileDialogs* currentFileDialogs = nullptr;
Progress* currentProgress = nullptr;

} // namespace

namespace ui {

Messages& messages() {
    return currentMessages ? *currentMessages : silentMessages;
}
FileDialogs& fileDialogs() {
    return currentFileDialogs ? *currentFileDialogs : silentFileDialogs;
}
Progress& progress() {
    return currentProgress ? *currentProgress : silentProgress;
}

void setMessages(Messages* impl) {
    currentMessages = impl;
}
void setFileDialogs(FileDialogs* impl) {
    currentFileDialogs = impl;
}
void setProgress(Progress* impl) {
    currentProgress = impl;
}

ProgressScope::ProgressScope(Progress* target) : previous_(currentProgress) {
    currentProgress = target;
}

// Scopes must end in the reverse order of their start. A setProgress() made inside one is undone
// here.
ProgressScope::~ProgressScope() {
    currentProgress = previous_;
}

} // namespace ui
} // namespace kel
