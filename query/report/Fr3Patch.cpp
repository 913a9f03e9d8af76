/*
 * Changes attribute values inside the template's text without rebuilding the XML. PatchTemplate
 * decodes the bytes, walks the start tags with readStartTag, and collects replacements as
 * positions in the still unchanged text. Only after the scan, when each edited object has been
 * found, are they applied from the end backwards and the text encoded again. The number helpers
 * serve callers that must write values in the file's own style.
 */
#include "query/report/Fr3Patch.h"

#include "common/Error.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace kel::report {

namespace {

// The encoding the file declares; UTF-8 when it declares none.
QByteArray declaredEncoding(const QByteArray& bytes) {
    // The declaration is plain ASCII, so reading the first 200 bytes as Latin-1 is enough to find
    // it. A UTF-8 byte-order mark in front stops the match, and the result is then UTF-8, which
    // agrees with the mark.
    static const QRegularExpression decl(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const auto m = decl.match(QString::fromLatin1(bytes.left(200)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray("UTF-8");
}

// Turns a raw attribute value into plain text so that a Name can be compared with an edit's object
// name: "A&amp;B" gives "A&B". Unknown entities are copied as they stand, and an "&" without a
// later ";" ends the decoding with the rest copied.
QString unescape(const QString& v) {
    if (!v.contains(QLatin1Char('&')))
        return v;
    QString out;
    for (int i = 0; i < v.size(); ++i) {
        if (v[i] != QLatin1Char('&')) {
            out += v[i];
            continue;
        }
        const int end = v.indexOf(QLatin1Char(';'), i);
        if (end < 0) {
            out += v.mid(i);
            break;
        }
        const QString e = v.mid(i + 1, end - i - 1);
        if (e == QLatin1String("amp"))
            out += QLatin1Char('&');
        else if (e == QLatin1String("lt"))
            out += QLatin1Char('<');
        else if (e == QLatin1String("gt"))
            out += QLatin1Char('>');
        else if (e == QLatin1String("quot"))
            out += QLatin1Char('"');
        else if (e == QLatin1String("apos"))
            out += QLatin1Char('\'');
        else if (e.startsWith(QLatin1String("#x")))
            out += QChar(char16_t(e.mid(2).toUInt(nullptr, 16)));
        else if (e.startsWith(QLatin1Char('#')))
            out += QChar(char16_t(e.mid(1).toUInt()));
        else
            out += v.mid(i, end - i + 1);
        // Stops on the ";", which the loop's own increment then passes.
        i = end;
    }
    return out;
}

// Line breaks become character references because an XML parser turns a raw line break in an
// attribute into a blank. "\r\n" and "\n" give the same result, and a lone "\r" is dropped. A
// quote is escaped only when it is the one that encloses the value.
QString escape(QString v, QChar quote) {
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString out;
    for (const QChar ch : v) {
        switch (ch.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += quote == QLatin1Char('"') ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        case '\'':
            out += quote == QLatin1Char('\'') ? QStringLiteral("&apos;") : QStringLiteral("'");
            break;
        case '\n':
            out += QStringLiteral("&#13;&#10;"); // the designer's line break
            break;
        case '\r':
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// Positions count characters of the decoded text, not bytes of the file; valueEnd is the position
// of the closing quote.
struct Attribute {
    QString name;
    int valueStart = 0, valueEnd = 0; // the value between its quotes
    QChar quote;
};

struct StartTag {
    QString element;
    QVector<Attribute> attributes;
    int close = 0; // position of "/>" or ">"
};

// Reads the start tag at text[pos] == '<'; returns the position after it, or -1 when the
// tag is not complete.
int readStartTag(const QString& text, int pos, StartTag& tag) {
    int i = pos + 1;
    const int n = text.size();
    const auto nameChar = [](QChar c) {
        return !c.isSpace() && c != QLatin1Char('=') && c != QLatin1Char('>') &&
               c != QLatin1Char('/') && c != QLatin1Char('"') && c != QLatin1Char('\'');
    };
    while (i < n && nameChar(text[i]))
        ++i;
    tag.element = text.mid(pos + 1, i - pos - 1);
    for (;;) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            return -1;
        if (text[i] == QLatin1Char('>')) {
            tag.close = i;
            return i + 1;
        }
        if (text[i] == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('>')) {
            tag.close = i;
            return i + 2;
        }
        const int nameStart = i;
        while (i < n && nameChar(text[i]))
            ++i;
        // No name could be read, for instance at a "/" without ">" after it. Giving up here also
        // keeps the loop from standing still.
        if (i == nameStart)
            return -1;
        Attribute a;
        a.name = text.mid(nameStart, i - nameStart);
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n || text[i] != QLatin1Char('='))
            return -1;
        ++i;
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n || (text[i] != QLatin1Char('"') && text[i] != QLatin1Char('\'')))
            return -1;
        a.quote = text[i];
        a.valueStart = i + 1;
        // Searching for the same quote lets a value hold ">" or the other quote. In <A B='x>y'/>
        // the value runs from 6 to 9, close is 10 and the result is 12.
        const int end = text.indexOf(a.quote, a.valueStart);
        if (end < 0)
            return -1;
        a.valueEnd = end;
        tag.attributes.append(a);
        i = end + 1;
    }
}

} // namespace

bool UsesCommaDecimals(const QByteArray& original) {
    static const QRegularExpression comma(
        QStringLiteral("\\s(Left|Top|Width|Height|PaperWidth|PaperHeight)=\"-?\\d+,\\d+\""));
    static const QRegularExpression point(
        QStringLiteral("\\s(Left|Top|Width|Height|PaperWidth|PaperHeight)=\"-?\\d+\\.\\d+\""));
    const QString text = QString::fromUtf8(original);
    const auto c = comma.match(text);
    if (!c.hasMatch())
        return false;
    // Whole numbers say nothing, so the first fractional one decides: Left="75,5" ahead of
    // Top="12.5" means commas. A file with no comma fraction has already returned false.
    const auto p = point.match(text);
    return !p.hasMatch() || c.capturedStart() < p.capturedStart();
}

QString Fr3NumberText(double value, bool comma) {
    QString t = QString::number(value, 'f', 4);
    // The test for the point protects whole numbers: 12.5 goes from "12.5000" to "12.5", and 100
    // from "100.0000" to "100", where the loop stops.
    while (t.contains(QLatin1Char('.')) &&
           (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    // A tiny negative such as -0.00001 is rounded to "-0.0000" and trimmed to "-0".
    if (t == QLatin1String("-0"))
        t = QStringLiteral("0");
    if (comma)
        t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

QByteArray PatchTemplate(const QByteArray& original, const QVector<AttributeEdit>& edits,
                         const QString& fileName) {
    if (edits.isEmpty())
        return original;
    const QString shown = QDir::toNativeSeparators(fileName);
    const QByteArray encoding = declaredEncoding(original);
    QStringDecoder decode(encoding.constData());
    QStringEncoder encode(encoding.constData());
    if (!decode.isValid() || !encode.isValid())
        throw Error(QStringLiteral("报表模板 %1 的编码 %2 无法写回")
                        .arg(shown, QString::fromLatin1(encoding)));
    // A byte-order mark stays in front of the text.
    const bool bom = original.startsWith("\xEF\xBB\xBF");
    QString text = decode(bom ? original.mid(3) : original);
    // Undecodable bytes would come out as replacement characters and be written back in place of
    // the originals.
    if (decode.hasError())
        throw Error(QStringLiteral("报表模板 %1 含有不符合其编码的字节").arg(shown));

    // Replacements (position, length, new text), applied from the end.
    struct Change {
        int at, length;
        QString with;
    };
    QVector<Change> changes;
    QSet<QString> found;
    QHash<QString, QVector<const AttributeEdit*>> byObject;
    for (const AttributeEdit& e : edits)
        byObject[e.object].append(&e);
    for (int i = text.indexOf(QLatin1Char('<')); i >= 0 && i < text.size();
         i = text.indexOf(QLatin1Char('<'), i + 1)) {
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        // Comments are skipped up to "-->", so a tag that is commented out is not patched.
        if (next == QLatin1Char('!')) {
            const bool comment = text.mid(i, 4) == QLatin1String("<!--");
            const int end =
                comment ? text.indexOf(QLatin1String("-->"), i) : text.indexOf(QLatin1Char('>'), i);
            if (end < 0)
                break;
            i = end;
            continue;
        }
        if (next == QLatin1Char('?') || next == QLatin1Char('/'))
            continue;
        StartTag tag;
        const int after = readStartTag(text, i, tag);
        // An incomplete tag ends the scan; edited objects not reached by then are reported as
        // missing below.
        if (after < 0)
            break;
        QString name;
        for (const Attribute& a : tag.attributes)
            if (a.name == QLatin1String("Name"))
                name = unescape(text.mid(a.valueStart, a.valueEnd - a.valueStart));
        const auto it = byObject.constFind(name);
        // The element must also be a Tfrx...View, so a band or page with the same name is left
        // alone.
        if (!name.isEmpty() && it != byObject.constEnd() &&
            tag.element.startsWith(QLatin1String("Tfrx")) &&
            tag.element.endsWith(QLatin1String("View"))) {
            found.insert(name);
            QString added;
            for (const AttributeEdit* e : *it) {
                const auto existing =
                    std::find_if(tag.attributes.begin(), tag.attributes.end(),
                                 [&](const Attribute& a) { return a.name == e->attribute; });
                if (existing != tag.attributes.end())
                    changes.append({existing->valueStart, existing->valueEnd - existing->valueStart,
                                    escape(e->value, existing->quote)});
                else
                    added += QLatin1Char(' ') + e->attribute + QStringLiteral("=\"") +
                             escape(e->value, QLatin1Char('"')) + QLatin1Char('"');
            }
            if (!added.isEmpty()) {
                // Before "/>" or ">", after any blanks that already stand there.
                int at = tag.close;
                // Steps back over blanks to the last character of the tag, so <X A="1" /> becomes
                // <X A="1" B="2" /> and the blank before "/>" stays.
                while (at > 0 && text[at - 1].isSpace())
                    --at;
                changes.append({at, 0, added});
            }
        }
        i = after - 1;
    }
    for (auto it = byObject.constBegin(); it != byObject.constEnd(); ++it)
        if (!found.contains(it.key()))
            throw Error(QStringLiteral("报表模板 %1 中没有找到对象 %2").arg(shown, it.key()));
    // Highest position first: a replacement at 50 may change the length of the text without
    // shifting one still waiting at 20.
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.at > b.at; });
    for (const Change& c : changes)
        text.replace(c.at, c.length, c.with);
    QByteArray out = encode(text);
    // For example a character that the declared encoding does not have. Throwing here means the
    // caller gets no damaged bytes to save.
    if (encode.hasError())
        throw Error(QStringLiteral("报表模板 %1 的编码 %2 写不下修改后的文字")
                        .arg(shown, QString::fromLatin1(encoding)));
    return bom ? QByteArray("\xEF\xBB\xBF") + out : out;
}

} // namespace kel::report
