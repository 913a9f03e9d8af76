#include "common/TextUtils.h"

namespace kel {

QString TextBefore(const QString& separator, const QString& text) {
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.left(at);
}

QString TextAfter(const QString& separator, const QString& text) {
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.mid(at + separator.size());
}

int LastPos(const QString& part, const QString& text) {
    if (part.isEmpty())
        return 0;
    return static_cast<int>(text.lastIndexOf(part)) + 1;
}

QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement,
                   bool caseSensitive) {
    if (pattern.isEmpty())
        return text;
    // Case-blind matching compares both sides in lower case. Positions found in the lowered
    // text are only valid while lowering kept its length (it does except for a handful of
    // special characters); otherwise Qt's case-folded search stands in for it.
    QString hay = text;
    QString needle = pattern;
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
    if (!caseSensitive) {
        hay = text.toLower();
        needle = pattern.toLower();
        if (hay.size() != text.size()) {
            hay = text;
            needle = pattern;
            cs = Qt::CaseInsensitive;
        }
    }
    QString out;
    qsizetype from = 0;
    for (qsizetype at; (at = hay.indexOf(needle, from, cs)) >= 0; from = at + needle.size()) {
        out += QStringView(text).mid(from, at - from);
        out += replacement;
    }
    out += QStringView(text).mid(from);
    return out;
}

bool IsDigits(const QString& text) {
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool IsTrueText(const QString& text) {
    if (text.isEmpty() || text == QLatin1String("0"))
        return false;
    if (text.count(QLatin1Char('.')) == text.size())
        return false;
    return text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0 &&
           text.compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
}

} // namespace kel
