#pragma once
// The message helpers every window uses; they all go through ui::messages().

#include "common/UiServices.h"

namespace kel {

void ShowError(const QString& text);                         // "错误", error icon, OK
bool ShowInfo(const QString& text);                          // no title, information icon
bool AskYesNo(const QString& text);                          // no title, Yes/No
bool AskOkCancel(const QString& text, const QString& title); // given title, OK/Cancel
// The input prompts of search windows ("请输入姓名！"): a plain box under the application's
// title, no icon.
void ShowPrompt(const QString& text);

// What an operation wrote, for its closing message: "\r文件夹：DIR\r文件：a、b", the files'
// names in the order written (all in one folder); empty for none.
QString WrittenFilesText(const QStringList& paths);

// The titled notices of the message kinds.
void ShowAttention(const QString& text); // "注意", warning icon
void ShowNotice(const QString& text);    // "提示", information icon
bool AskQuestion(const QString& text);   // "询问", Yes/No
bool AskConfirm(const QString& text);    // "确认", Yes/No

} // namespace kel
