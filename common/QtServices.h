#pragma once
// The windows' implementations of the UI services: QMessageBox, QFileDialog and a gauge.

#include "common/UiServices.h"

#include <QPointer>

class QLabel;
class QProgressBar;

namespace kel {

class QtMessages : public Messages {
public:
    void show(const QString& title, const QString& text, MsgIcon icon) override;
    bool ask(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons) override;
};

class QtFileDialogs : public FileDialogs {
public:
    QString openFile(const QString& caption, const QString& filter,
                     const QString& startDir) override;
    QString saveFile(const QString& caption, const QString& filter, const QString& defaultName,
                     const QString& defaultSuffix) override;
    QString chooseFolder(const QString& caption, const QString& startDir) override;
};

// Shows progress on a window's gauge and status label (either may be null) and keeps the
// window painted. Install it for a job with ui::ProgressScope.
class QtProgress : public Progress {
public:
    QtProgress(QProgressBar* gauge, QLabel* label);
    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    void setText(const QString& text) override;
    void keepAlive() override;
    int value() const override { return value_; }

private:
    QPointer<QProgressBar> gauge_;
    QPointer<QLabel> label_;
    int value_ = 0;
};

// Installs the Qt implementations for the whole run.
void installQtServices();

} // namespace kel
