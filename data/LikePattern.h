#pragma once
// The one rule for LIKE over typed or incoming text: "%", "_" and the escape character are
// taken literally, so a name such as "王_%" finds only itself. Statements that use these
// patterns say kLikeLiteral (" like ? escape '\'") with the pattern bound.

#include <QString>

namespace kel {

inline const QString kLikeLiteral = QStringLiteral(" like ? escape '\\'");

// The text with "\", "%" and "_" escaped.
QString LikeLiteral(const QString& text);
// Finds the text anywhere.
QString ContainsPattern(const QString& text);
// Finds every text that begins with prefix.
QString PrefixPattern(const QString& prefix);

} // namespace kel
