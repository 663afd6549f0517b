#include "SqlText.h"

#include <Quadrix/core/Exceptions.h>

namespace {

using DatabaseEngine::TDriver;

bool identifierChar(QChar c, TDriver dialect) {
    return c.isLetterOrNumber() || c == '_' || c.unicode() >= 0x80 || (dialect == TDriver::PostgreSQL && c == '$');
}

// Reads SQL text the way the engine's tokenizer splits it, one piece at a
// time: a literal, a quoted name or a comment is skipped whole.
class Scanner {
public:
    Scanner(const QString& text, TDriver dialect) : s_(text), n_(text.size()), dialect_(dialect) {}

    // From i, the index after the literal, quoted name or comment that
    // starts there; i itself when none does.
    qsizetype SkipQuoted(qsizetype i) const {
        const QChar c = s_[i];
        const bool pg = dialect_ == TDriver::PostgreSQL;
        if (c == '-' && at(i + 1) == '-') {
            while (i < n_ && s_[i] != '\n') ++i;
            return i;
        }
        if (c == '/' && at(i + 1) == '*') return blockComment(i);
        if (c == '\'') {
            const bool escapes = pg && i > 0 && (s_[i - 1] == 'E' || s_[i - 1] == 'e') &&
                                 (i < 2 || !identifierChar(s_[i - 2], dialect_));
            return closing(i + 1, '\'', escapes);
        }
        if (c == '"') return closing(i + 1, '"', false);
        if (!pg && c == '`') return closing(i + 1, '`', false);
        if (!pg && c == '[') {
            const qsizetype end = s_.indexOf(']', i + 1);
            return end < 0 ? n_ : end + 1;
        }
        if (pg && c == '$' && (i == 0 || !identifierChar(s_[i - 1], dialect_))) return dollarQuoted(i);
        return i;
    }

    // Whether s_[from, n_) holds only whitespace and comments.
    bool OnlyBlank(qsizetype from) const {
        for (qsizetype i = from; i < n_;) {
            if (s_[i].isSpace()) {
                ++i;
                continue;
            }
            const bool comment = (s_[i] == '-' && at(i + 1) == '-') || (s_[i] == '/' && at(i + 1) == '*');
            if (!comment) return false;
            i = SkipQuoted(i);
        }
        return true;
    }

    // The index of the first character at or after from that is neither
    // whitespace nor inside a comment.
    qsizetype NextToken(qsizetype from) const {
        qsizetype i = from;
        while (i < n_) {
            if (s_[i].isSpace()) {
                ++i;
                continue;
            }
            const bool comment = (s_[i] == '-' && at(i + 1) == '-') || (s_[i] == '/' && at(i + 1) == '*');
            if (!comment) break;
            i = SkipQuoted(i);
        }
        return i;
    }

private:
    QChar at(qsizetype i) const { return i < n_ ? s_[i] : QChar(); }

    // After the quote that closes a literal opened before from; a doubled
    // quote is one character of it, and with escapes a backslash takes the
    // character after it.
    qsizetype closing(qsizetype from, QChar quote, bool escapes) const {
        for (qsizetype i = from; i < n_; ++i) {
            if (escapes && s_[i] == '\\') {
                ++i;
            } else if (s_[i] == quote) {
                if (at(i + 1) != quote) return i + 1;
                ++i;
            }
        }
        return n_;
    }

    // PostgreSQL's block comments nest; SQLite's end at the first "*/".
    qsizetype blockComment(qsizetype i) const {
        int depth = 0;
        while (i < n_) {
            if (s_[i] == '/' && at(i + 1) == '*') {
                ++depth;
                i += 2;
            } else if (s_[i] == '*' && at(i + 1) == '/') {
                i += 2;
                if (--depth == 0 || dialect_ != TDriver::PostgreSQL) return i;
            } else {
                ++i;
            }
        }
        return n_;
    }

    // $tag$ ... $tag$, the tag empty or a name; "$1" is a parameter, not a quote.
    qsizetype dollarQuoted(qsizetype i) const {
        qsizetype j = i + 1;
        if (j < n_ && s_[j].isDigit()) return i;
        while (j < n_ && s_[j] != '$' && identifierChar(s_[j], dialect_)) ++j;
        if (j >= n_ || s_[j] != '$') return i;
        const QString tag = s_.mid(i, j - i + 1);
        const qsizetype end = s_.indexOf(tag, j + 1);
        return end < 0 ? n_ : end + tag.size();
    }

    const QString& s_;
    qsizetype n_;
    TDriver dialect_;
};

}  // namespace

QString OneStatement(const QString& sql, TDriver dialect, const QString& context) {
    const Scanner scan(sql, dialect);
    for (qsizetype i = 0; i < sql.size();) {
        const qsizetype after = scan.SkipQuoted(i);
        if (after != i) {
            i = after;
            continue;
        }
        if (sql[i] != ';') {
            ++i;
            continue;
        }
        if (scan.OnlyBlank(i + 1)) return sql.left(i).trimmed();
        const qsizetype second = scan.NextToken(i + 1);
        const qsizetype lineStart = sql.lastIndexOf('\n', second) + 1;
        const int line = static_cast<int>(sql.left(second).count('\n')) + 1;
        const QString begins = sql.mid(second, 40).simplified();
        throw EDatabaseError(context + QString("the SQL holds more than one statement, and a data set's SQL is one "
                                               "(the second begins at line %1, column %2: '%3')")
                                           .arg(line)
                                           .arg(second - lineStart + 1)
                                           .arg(DatabaseEngine::ForMessage(begins)));
    }
    return sql.trimmed();
}
