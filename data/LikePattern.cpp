/*
 * Escapes text for a LIKE pattern; the wildcards are added afterwards, outside the escaped text.
 */
#include "data/LikePattern.h"

namespace kel {

QString LikeLiteral(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        // The backslash needs escaping too: 5\% becomes 5\\\%, which matches just those three
        // characters.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QString ContainsPattern(const QString& text) {
    return QLatin1Char('%') + LikeLiteral(text) + QLatin1Char('%');
}

QString PrefixPattern(const QString& prefix) {
    return LikeLiteral(prefix) + QLatin1Char('%');
}

} // namespace kel
