#include "common/QtServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

namespace kel {
namespace {

QMessageBox::Icon boxIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// The operations build their multi-line messages with "\r" breaks (a parser's text after
// "xml载入失败", a reason after "数据备份失败"). Qt's plain-text label happens to break on a lone
// "\r" too, but rich text does not and the box's copied text (Ctrl+C) would carry it, so every
// break becomes the one line break Qt knows, here where the text reaches the screen.
QString screenText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Every box blocks the whole application, like the system message box the operators know.
int runBox(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons) {
    QMessageBox box(boxIcon(icon), title, screenText(text), boxButtons(buttons),
                    QApplication::activeWindow());
    // A file name or a parser's text is never markup, whatever angle brackets it holds.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // The buttons read exactly as the operators know them, whatever Qt's translation adds.
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Ok, "确定"},
        {QMessageBox::Cancel, "取消"},
        {QMessageBox::Yes, "是"},
        {QMessageBox::No, "否"}};
    for (const auto& [which, caption] : captions)
        if (QAbstractButton* button = box.button(which))
            button->setText(QString::fromUtf8(caption));
    // A short text makes a narrow box, and the window manager elides a caption wider than
    // its frame ("Ve…an"): the box is kept as wide as its caption in bold plus the frame's
    // buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QFont bold = box.font();
        bold.setBold(true);
        const int captionWidth = QFontMetrics(bold).horizontalAdvance(title) * 5 / 4 + 120;
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box.exec();
}

} // namespace

void QtMessages::show(const QString& title, const QString& text, MsgIcon icon) {
    runBox(title, text, icon, MsgButtons::Ok);
}

bool QtMessages::ask(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons) {
    const int pressed = runBox(title, text, icon, buttons);
    return pressed == QMessageBox::Yes || pressed == QMessageBox::Ok;
}

QString QtFileDialogs::openFile(const QString& caption, const QString& filter,
                                const QString& startDir) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, startDir, filter);
}

QString QtFileDialogs::saveFile(const QString& caption, const QString& filter,
                                const QString& defaultName, const QString& defaultSuffix) {
    // The static helper cannot add a default extension, so the dialog is set up by hand.
    QFileDialog dialog(QApplication::activeWindow(), caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    // The operations ask their own overwrite question, in their own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QString suffix = defaultSuffix;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!defaultName.isEmpty())
        dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString QtFileDialogs::chooseFolder(const QString& caption, const QString& startDir) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, startDir);
}

QtProgress::QtProgress(QProgressBar* gauge, QLabel* label) : gauge_(gauge), label_(label) {}

void QtProgress::setRange(int minimum, int maximum) {
    value_ = minimum;
    if (gauge_) {
        gauge_->setRange(minimum, maximum);
        gauge_->setValue(minimum);
    }
}

void QtProgress::setValue(int value) {
    value_ = value;
    if (gauge_)
        gauge_->setValue(value);
}

void QtProgress::setText(const QString& text) {
    if (label_)
        label_->setText(text);
}

void QtProgress::keepAlive() {
    QCoreApplication::processEvents();
}

void installQtServices() {
    static QtMessages messages;
    static QtFileDialogs dialogs;
    // Without a window's gauge a long loop still keeps every window painted.
    static QtProgress progress(nullptr, nullptr);
    ui::setMessages(&messages);
    ui::setFileDialogs(&dialogs);
    ui::setProgress(&progress);
}

} // namespace kel
