#include "common/Messages.h"

namespace kel {

void ShowError(const QString& text) {
    ui::messages().show(kTitleError, text, MsgIcon::Error);
}

bool ShowInfo(const QString& text) {
    // A box with only an OK button can only be closed with OK.
    ui::messages().show(QString(), text, MsgIcon::Information);
    return true;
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
