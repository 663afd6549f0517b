#pragma once
// One driver object per engine behind the database engine (private to
// platform/sql): what differs between SQLite and PostgreSQL when a query
// runs is here, behind one face, and the queries above it hold no branch
// on the engine.
//
//   ReadResult       TQuery: the whole result into a store, on a
//                    connection of its own for the read
//   LearnColumns     TOnDemandQuery: the result's columns, no rows kept
//   UseKeyColumns    the key columns of the fetches that follow (refuses a
//                    column the engine cannot compare as Locate does)
//   FetchKeys        one statement for many keys: the rows that may be the
//                    first record of each key, first ones first
//   AggregateKeys    one statement for many keys: an aggregate of a column per key
//   Disconnect       ends the on-demand connection; the next call connects again
//
// Every error is an EDatabaseError whose text begins with the context given
// at creation ("<Name>: Query on alias ... failed: ").

#include <Quadrix/data/DataStore.h>
#include <Quadrix/sql/DatabaseEngine.h>
#include <Quadrix/sql/OnDemandQuery.h>

#include <functional>
#include <memory>
#include <vector>

// A column of a result as the engine reports it.
struct TResultColumn {
    QString name;           // as the database gives it (two columns may share it)
    TFieldType type;        // the field type the in-memory query gives it
    int serverType = 0;     // PostgreSQL's type id; 0 on SQLite
    bool instant = false;   // a PostgreSQL timestamp with time zone
};

// A key column of the fetches: the result's column and how the store holds it.
struct TKeyColumn {
    int col;
    TColumnKind kind;
};

// A row FetchKeys found, read while it is the current one.
class TFetchedRow {
public:
    // The value of a key column of that kind, as the in-memory Locate compares it.
    virtual Variant KeyValue(int col, TColumnKind kind) const = 0;
    // Appends the row's value of column col as the in-memory query keeps it.
    virtual void Append(TDataStore& store, int col, TColumnKind kind) const = 0;

protected:
    ~TFetchedRow() = default;
};

// The store's column definitions of a result: repeated names get a suffix.
std::vector<std::pair<QString, TFieldType>> StoreColumns(const std::vector<TResultColumn>& columns);

class TEngineDriver {
public:
    // The driver of the target's engine. prefix begins the texts of
    // refusals (the data set's name), context those of failures.
    static std::unique_ptr<TEngineDriver> For(const DatabaseEngine::TAliasTarget& target, const QString& prefix,
                                              const QString& context);
    virtual ~TEngineDriver() = default;

    // Runs sql (one statement) and reads every row into store, on a
    // connection of the engine's ("quadrix-engine:..."), one per database,
    // that is removed again however this ends.
    virtual void ReadResult(const QString& sql, TDataStore& store) = 0;

    // The columns of sql (one statement), on the on-demand connection.
    // numbered: the SQL has an ORDER BY, whose order FetchKeys keeps.
    virtual std::vector<TResultColumn> LearnColumns(const QString& sql, bool numbered) = 0;
    virtual void UseKeyColumns(const std::vector<TKeyColumn>& keys) = 0;
    // One statement for the keys (one value per key column each): calls row
    // for every row that may be the first record of a key, the first of
    // duplicates first. False when no key could match, and nothing ran.
    virtual bool FetchKeys(const std::vector<const std::vector<Variant>*>& keys, bool limitOne,
                           const std::function<void(const TFetchedRow&)>& row) = 0;
    // One statement: for each of the keys (values of keyColumns, matched as
    // FetchKeys matches them) that has records, out(its index in keys, the
    // aggregate of column value over them). keyColumns empty: the whole
    // result, out(0, ...). False when no key could match, and nothing ran.
    virtual bool AggregateKeys(const std::vector<TKeyColumn>& keyColumns,
                               const std::vector<const std::vector<Variant>*>& keys, TKeyColumn value,
                               TOnDemandQuery::TSqlAggregate aggregate,
                               const std::function<void(std::size_t, const Variant&)>& out) = 0;
    virtual void Disconnect() = 0;
};
