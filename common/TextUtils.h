#pragma once
// Small text rules used across the windows.

#include <QString>

namespace kel {

QString TextBefore(const QString& separator, const QString& text);
QString TextAfter(const QString& separator, const QString& text);
int LastPos(const QString& part, const QString& text); // 1-based, 0 when none
QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement,
                   bool caseSensitive);
bool IsDigits(const QString& text);
bool IsTrueText(const QString& text);

} // namespace kel
