#pragma once
// A data set's SQL is one statement (private to platform/sql). Both engines
// would run, or half run, a text of several: PostgreSQL's simple protocol
// runs every statement of it, SQLite prepares the first and leaves the rest.
// So the text is read as the engine reads it, before anything is sent:
// semicolons inside string literals, quoted identifiers and comments are
// text, and one semicolon may end the statement (whitespace and comments
// may follow it). Anything else after a semicolon, another semicolon
// included, is a second statement.
//
//   both        '...' with '' inside, "..." with "" inside, -- to the end of
//               the line, /* ... */
//   SQLite      `...` with `` inside, [...]
//   PostgreSQL  E'...' with backslash escapes, $tag$...$tag$, nested /* */
//
// A literal or comment left open runs to the end of the text; the engine
// then reports the syntax error itself.

#include <Quadrix/sql/DatabaseEngine.h>

#include <QString>

// The statement of sql without the semicolon that ends it and what follows
// it, or raises EDatabaseError: context, then why, where the second
// statement begins (line and column, from 1) and its first words.
QString OneStatement(const QString& sql, DatabaseEngine::TDriver dialect, const QString& context);
