/*
 * Splits a statement into tokens that remember their offsets in the text, then reads just enough
 * of a SELECT to find its sources and its select-list items. One entry point uses this to name the
 * single table a statement reads; the other hands the statement to a Rewriter, which spells out
 * the stars and replaces the text between the SELECT words and FROM. The rest of the statement is
 * cut from the original text by offset, so its spacing and comments survive. A shape that cannot
 * be read gives an empty table name or the unchanged statement, never a half-rewritten one.
 */
#include "data/SqlText.h"

#include <QVector>

namespace kel::sqltext {

namespace {

// A piece of the statement covering the characters from begin up to but not including end. text
// keeps the quotes as written, so comparing names has to go through ident().
struct Token {
    enum Kind { Word, QuotedId, String, Number, Symbol };
    Kind kind;
    QString text;
    int begin;
    int end;

    // The identifier a word or quoted name stands for.
    QString ident() const {
        if (kind != QuotedId)
            return text;
        // The first and last characters are the delimiters. A doubled quote inside then becomes
        // one, so "a""b" yields a"b; a bracketed name has no such escape and is taken as it
        // stands.
        QString inner = text.mid(1, text.size() - 2);
        if (text.startsWith(QLatin1Char('"')))
            inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        else if (text.startsWith(QLatin1Char('`')))
            inner.replace(QStringLiteral("``"), QStringLiteral("`"));
        return inner;
    }
    // A quoted name never matches, so a column written "from" is not mistaken for the keyword.
    bool isWord(const char* word) const {
        return kind == Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(char c) const { return kind == Symbol && text == QLatin1Char(c); }
    bool isName() const { return kind == Word || kind == QuotedId; }
};

using Tokens = QVector<Token>;

// Characters above 127 count as part of a word, so a name in Chinese characters stays one token.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c.unicode() > 127;
}

// Scans a quoted run starting at i; doubled closing quotes stay inside.
int quotedEnd(const QString& s, int i, QChar close) {
    // Returns the index just past the closing quote. For 'a''b' starting at 0, the quote at 2 is
    // followed by another, so the scan jumps to 4, finds the single quote at 5 and returns 6.
    int j = i + 1;
    while (j < s.size()) {
        if (s.at(j) == close) {
            // A bracketed name ends at its first closing bracket, since doubling is no escape
            // there.
            if (close != QLatin1Char(']') && j + 1 < s.size() && s.at(j + 1) == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    // An unterminated run reaches to the end of the text, so the tokenizer still moves forward and
    // stops.
    return s.size();
}

// Returns i itself when no comment starts there; the tokenizer uses that to tell the two cases
// apart.
int commentEnd(const QString& s, int i) {
    if (s.mid(i, 2) == QLatin1String("--")) {
        const int nl = s.indexOf(QLatin1Char('\n'), i);
        return nl < 0 ? s.size() : nl + 1;
    }
    if (s.mid(i, 2) == QLatin1String("/*")) {
        const int close = s.indexOf(QLatin1String("*/"), i + 2);
        return close < 0 ? s.size() : close + 2;
    }
    return i;
}

// Whitespace and comments produce no token. Each pass moves i forward by at least one character,
// which is what ends the loop.
Tokens tokenize(const QString& s) {
    Tokens out;
    int i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // This has to come before the symbol fallback, or "--" would become two minus signs and
        // the words of the comment would be read as SQL.
        const int afterComment = commentEnd(s, i);
        if (afterComment != i) {
            i = afterComment;
            continue;
        }
        // Whatever no branch below claims stays a one-character symbol, so ">=" arrives as two
        // tokens. That does no harm, because expressions are later copied from the text and not
        // rebuilt from tokens.
        Token t{Token::Symbol, {}, i, i + 1};
        if (c == QLatin1Char('\'')) {
            t.kind = Token::String;
            t.end = quotedEnd(s, i, c);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            t.kind = Token::QuotedId;
            t.end = quotedEnd(s, i, c);
        } else if (c == QLatin1Char('[')) {
            t.kind = Token::QuotedId;
            t.end = quotedEnd(s, i, QLatin1Char(']'));
        } else if (c.isDigit()) {
            // Tested before the word branch because isWordChar accepts digits too. The dot is
            // taken in as well, so 1.5 does not look like a qualified name.
            t.kind = Token::Number;
            while (t.end < s.size() && (isWordChar(s.at(t.end)) || s.at(t.end) == '.'))
                ++t.end;
        } else if (isWordChar(c)) {
            t.kind = Token::Word;
            while (t.end < s.size() && isWordChar(s.at(t.end)))
                ++t.end;
        }
        t.text = s.mid(t.begin, t.end - t.begin);
        out << t;
        i = t.end;
    }
    return out;
}

bool isOneOf(const Token& t, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (t.isWord(w))
            return true;
    return false;
}

bool endsFromClause(const Token& t) {
    return t.isSymbol(';') || isOneOf(t, {"WHERE", "GROUP", "ORDER", "LIMIT", "HAVING", "WINDOW",
                                          "UNION", "INTERSECT", "EXCEPT"});
}

bool isJoinWord(const Token& t) {
    return isOneOf(t, {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "NATURAL"});
}

// Words that may follow a table without being its alias. Without this check "from a left join b"
// would give a the alias LEFT.
bool isReservedAfterTable(const Token& t) {
    return endsFromClause(t) || isJoinWord(t) || isOneOf(t, {"ON", "USING", "INDEXED", "NOT"});
}

// Index of the first depth-0 token at or after from that satisfies pred, or -1.
template <typename Pred> int findAtDepth0(const Tokens& ts, int from, Pred pred) {
    // The predicate is tried before the depth changes, and tokens inside parentheses are passed
    // over. In "select (select x from t) from u" a search for FROM from token 1 therefore finds
    // the second one.
    int depth = 0;
    for (int i = from; i < ts.size(); ++i) {
        if (depth == 0 && pred(ts.at(i)))
            return i;
        if (ts.at(i).isSymbol('('))
            ++depth;
        else if (ts.at(i).isSymbol(')'))
            --depth;
    }
    return -1;
}

bool hasCompound(const Tokens& ts, int from) {
    return findAtDepth0(ts, from, [](const Token& t) {
               return isOneOf(t, {"UNION", "INTERSECT", "EXCEPT"});
           }) >= 0;
}

// A table named in the FROM clause, its names already unquoted. schema and alias are empty when
// the statement does not give them.
struct Source {
    QString schema;
    QString table;
    QString alias;
    QString qualifier() const;
};

QString Source::qualifier() const {
    // Once a table has an alias, SQL no longer accepts the table's own name as a qualifier, so the
    // alias wins.
    if (!alias.isEmpty())
        return quoteName(alias);
    return schema.isEmpty() ? quoteName(table)
                            : quoteName(schema) + QLatin1Char('.') + quoteName(table);
}

// Reads one "[schema.]table [[as] alias]" at i; false when the source is not a plain table.
bool readSource(const Tokens& ts, int& i, Source& src) {
    // A sub-select starts with a parenthesis, which is no name, and is turned down here.
    if (i >= ts.size() || !ts.at(i).isName())
        return false;
    src.table = ts.at(i++).ident();
    // A dot and a further name show that the name just read was the schema.
    if (i + 1 < ts.size() && ts.at(i).isSymbol('.') && ts.at(i + 1).isName()) {
        src.schema = src.table;
        src.table = ts.at(i + 1).ident();
        i += 2;
    }
    if (i < ts.size() && ts.at(i).isWord("AS")) {
        if (i + 1 >= ts.size() || !ts.at(i + 1).isName())
            return false;
        src.alias = ts.at(i + 1).ident();
        i += 2;
    } else if (i < ts.size() && ts.at(i).isName() && !isReservedAfterTable(ts.at(i))) {
        src.alias = ts.at(i++).ident();
    }
    return true;
}

// Skips the join words before the next source; false for joins whose "*" would not list
// every column of both sides (NATURAL, USING).
bool skipJoin(const Tokens& ts, int& i) {
    // A USING list comes after the table, not among these words; readSources turns it down because
    // it is neither a comma, a join word nor the end of the clause.
    while (i < ts.size() && isJoinWord(ts.at(i))) {
        if (ts.at(i).isWord("NATURAL"))
            return false;
        ++i;
    }
    return true;
}

// Skips an ON condition up to the next join, comma or end of the FROM clause.
void skipCondition(const Tokens& ts, int& i) {
    // Commas between the arguments of a function call lie at depth 1 and so do not end the
    // condition.
    const int stop = findAtDepth0(ts, i, [](const Token& t) {
        return t.isSymbol(',') || isJoinWord(t) || endsFromClause(t);
    });
    i = stop < 0 ? ts.size() : stop;
}

// The sources of the FROM clause starting at i; false when it is beyond this reading.
bool readSources(const Tokens& ts, int i, QVector<Source>& sources) {
    // Each pass reads one source and what joins it to the next. "a join b on a.x = b.y, c" takes
    // three passes and gives a, b and c.
    while (true) {
        Source src;
        if (!readSource(ts, i, src))
            return false;
        sources << src;
        if (i < ts.size() && ts.at(i).isWord("ON")) {
            ++i;
            skipCondition(ts, i);
        }
        if (i >= ts.size() || endsFromClause(ts.at(i)))
            return true;
        if (ts.at(i).isSymbol(',')) {
            ++i;
            continue;
        }
        if (!isJoinWord(ts.at(i)) || !skipJoin(ts, i))
            return false;
    }
}

struct Item {
    int begin; // token index
    int end;   // one past
};

// Splits at the commas outside parentheses, so "a, f(b, c)" gives two items. The last item is
// added even when it is empty, and run() gives up on an empty one.
QVector<Item> splitItems(const Tokens& ts, int begin, int end) {
    QVector<Item> items;
    int start = begin;
    int depth = 0;
    for (int i = begin; i < end; ++i) {
        if (ts.at(i).isSymbol('('))
            ++depth;
        else if (ts.at(i).isSymbol(')'))
            --depth;
        else if (depth == 0 && ts.at(i).isSymbol(',')) {
            items << Item{start, i};
            start = i + 1;
        }
    }
    items << Item{start, end};
    return items;
}

// Does one rewrite for one statement. It keeps references to the caller's statement and callbacks,
// so it must not outlive the call that made it.
class Rewriter {
public:
    Rewriter(const QString& sql, const ColumnFilter& leaveOut, const ColumnLookup& lookup,
             LeftOut how)
        : sql_(sql), leaveOut_(leaveOut), lookup_(lookup), how_(how) {}

    QString run();

private:
    // "*" or "x.*": the columns spelled out; false when a source cannot be read.
    bool expand(const Source& src, QStringList& out);
    bool rewriteItem(const Item& item, QStringList& out);
    const Source* sourceNamed(const QString& name) const;

    const QString& sql_;
    const ColumnFilter& leaveOut_;
    const ColumnLookup& lookup_;
    const LeftOut how_;
    Tokens ts_;
    QVector<Source> sources_;
    // Set once a column has been left out; while it is false run() returns the original text.
    bool touched_ = false;
};

// A table with an alias answers to the alias alone, one without to its table name, both ignoring
// case. The first match wins, and null makes the caller give up the rewrite.
const Source* Rewriter::sourceNamed(const QString& name) const {
    for (const Source& s : sources_)
        if ((!s.alias.isEmpty() && s.alias.compare(name, Qt::CaseInsensitive) == 0) ||
            (s.alias.isEmpty() && s.table.compare(name, Qt::CaseInsensitive) == 0))
            return &s;
    return nullptr;
}

bool Rewriter::expand(const Source& src, QStringList& out) {
    // An empty list means the table is unknown. The whole rewrite is then dropped, along with
    // items already added to out.
    const QStringList columns = lookup_(src.schema, src.table);
    if (columns.isEmpty())
        return false;
    for (const QString& c : columns) {
        if (leaveOut_(c)) {
            // The NULL keeps the column's place and name in the result, so code that reads by
            // position still fits.
            if (how_ == LeftOut::AsNull)
                out << QStringLiteral("NULL AS ") + quoteName(c);
            touched_ = true;
        } else {
            out << src.qualifier() + QLatin1Char('.') + quoteName(c);
        }
    }
    return true;
}

// Handles three shapes: a star, a qualified star and a plain column reference. Whatever else
// stands in the list is copied as written; false abandons the whole rewrite.
bool Rewriter::rewriteItem(const Item& item, QStringList& out) {
    const int n = item.end - item.begin;
    const Token& first = ts_.at(item.begin);
    if (n == 1 && first.isSymbol('*')) {
        for (const Source& s : sources_)
            if (!expand(s, out))
                return false;
        return true;
    }
    const bool qualified = n == 3 && first.isName() && ts_.at(item.begin + 1).isSymbol('.');
    if (qualified && ts_.at(item.begin + 2).isSymbol('*')) {
        const Source* s = sourceNamed(first.ident());
        return s && expand(*s, out);
    }
    const Token& last = ts_.at(item.end - 1);
    // An item with its own alias, such as "photo as p", has three tokens without a dot in the
    // middle, so it is copied even when leaveOut names photo.
    if ((n == 1 || (qualified && last.isName())) && last.isName() && leaveOut_(last.ident())) {
        if (how_ == LeftOut::AsNull)
            out << QStringLiteral("NULL AS ") + quoteName(last.ident());
        touched_ = true;
        return true;
    }
    out << sql_.mid(first.begin, last.end - first.begin);
    return true;
}

QString Rewriter::run() {
    ts_ = tokenize(sql_);
    // A statement that opens with another word, such as WITH, is returned as it came.
    if (ts_.isEmpty() || !ts_.first().isWord("SELECT"))
        return sql_;
    int listBegin = 1;
    while (listBegin < ts_.size() && isOneOf(ts_.at(listBegin), {"DISTINCT", "ALL"}))
        ++listBegin;
    const int from = findAtDepth0(ts_, listBegin, [](const Token& t) { return t.isWord("FROM"); });
    // The first test covers both a missing FROM, where from is -1, and an empty select list.
    if (from <= listBegin || hasCompound(ts_, from) || !readSources(ts_, from + 1, sources_))
        return sql_;
    QStringList items;
    for (const Item& item : splitItems(ts_, listBegin, from)) {
        if (item.begin >= item.end || !rewriteItem(item, items))
            return sql_;
    }
    // With Drop the list can end up empty, and a SELECT without columns is no valid statement, so
    // the original is returned.
    if (!touched_ || items.isEmpty())
        return sql_;
    // With columns a and photo, and photo left out as null, "select * from t" becomes: select
    // "t"."a", NULL AS "photo" from t.
    const int listStart = ts_.at(listBegin).begin;
    return sql_.left(listStart) + items.join(QStringLiteral(", ")) + QLatin1Char(' ') +
           sql_.mid(ts_.at(from).begin);
}

} // namespace

QString singleSourceTable(const QString& sql) {
    const Tokens ts = tokenize(sql);
    if (ts.isEmpty() || !ts.first().isWord("SELECT"))
        return {};
    const int from = findAtDepth0(ts, 1, [](const Token& t) { return t.isWord("FROM"); });
    if (from < 0 || hasCompound(ts, from))
        return {};
    int i = from + 1;
    Source src;
    // A table with a schema gives no answer, because the returned name could not carry the schema.
    if (!readSource(ts, i, src) || !src.schema.isEmpty())
        return {};
    // A comma, a join word or any other token left after the source means this is not a plain
    // single-table read.
    if (i < ts.size() && !endsFromClause(ts.at(i)))
        return {};
    return src.table;
}

QString withoutColumns(const QString& sql, const ColumnFilter& leaveOut,
                       const ColumnLookup& columns, LeftOut how) {
    return Rewriter(sql, leaveOut, columns, how).run();
}

QString quoteName(const QString& name) {
    QString inner = name;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace kel::sqltext
