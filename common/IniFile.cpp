#include "common/IniFile.h"

#include "common/Error.h"
#include "common/SaveFile.h"
#include "common/TextCodec.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace kel {
namespace {

// Where a section stands in a file: its header line and the line after its last entry.
struct SectionSpan {
    int header = -1;
    int end = -1; // one past the last non-blank line of the section
};

bool isComment(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// The name of a "[name]" line, or a null string when the line is no section header.
QString sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return {};
    QString name = t.mid(1, close - 1).trimmed();
    if (name.isNull())
        name = QStringLiteral("");
    return name;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// True when the line is "key = value" for the given key (case-blind, spaces ignored).
bool isKeyLine(const QString& line, const QString& key, QString* value = nullptr) {
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0 || !sameName(t.left(eq).trimmed(), key))
        return false;
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = codec::decodeLocal(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line end
    return lines;
}

// Windows uses the first section of a name and ignores later repeats; so do we.
SectionSpan findSection(const QStringList& lines, const QString& section) {
    SectionSpan span;
    const QString wanted = section.trimmed();
    for (int i = 0; i < lines.size() && span.header < 0; ++i) {
        if (const QString name = sectionName(lines[i]); !name.isNull() && sameName(name, wanted))
            span.header = i;
    }
    if (span.header < 0)
        return span;
    span.end = span.header + 1;
    for (int i = span.header + 1; i < lines.size() && sectionName(lines[i]).isNull(); ++i) {
        if (!lines[i].trimmed().isEmpty())
            span.end = i + 1;
    }
    return span;
}

int findKey(const QStringList& lines, const SectionSpan& span, const QString& key,
            QString* value = nullptr) {
    for (int i = span.header + 1; i < span.end; ++i) {
        if (isKeyLine(lines[i], key, value))
            return i;
    }
    return -1;
}

void saveLines(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    QSaveFile f(path);
    const bool ok =
        f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && commitWhole(f);
    if (!ok)
        throw Error(QStringLiteral("无法写入配置文件 %1：%2").arg(path, fileErrorText(f)));
}

QString oneLine(QString text) {
    // A line break would split the entry; the value stays on its line.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

QString IniPathFor(const QString& path) {
    // Only the file name's extension is replaced: a dot in a folder name stays.
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash ? path.left(dot) : path;
    return base + QStringLiteral(".ini");
}

QString ReadIniString(const QString& file, const QString& section, const QString& key,
                      const QString& defaultValue) {
    const QStringList lines = readLines(IniPathFor(file));
    const SectionSpan span = findSection(lines, section);
    QString value;
    if (span.header < 0 || findKey(lines, span, key.trimmed(), &value) < 0)
        return defaultValue;
    return value;
}

void WriteIniString(const QString& file, const QString& section, const QString& key,
                    const QString& value) {
    const QString path = IniPathFor(file);
    QStringList lines = readLines(path);
    const QString entry = oneLine(key.trimmed()) + QLatin1Char('=') + oneLine(value);
    const SectionSpan span = findSection(lines, section);
    if (span.header < 0) {
        lines << QLatin1Char('[') + oneLine(section.trimmed()) + QLatin1Char(']') << entry;
    } else if (const int at = findKey(lines, span, key.trimmed()); at >= 0) {
        lines[at] = entry;
    } else {
        lines.insert(span.end, entry);
    }
    saveLines(path, lines);
}

} // namespace kel
