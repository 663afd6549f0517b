#pragma once
// A query whose records stay in the database: Open prepares the SQL and
// learns its columns but reads no rows, and each Locate asks the database
// for the first record with those keys. Memory holds the found record and a
// bounded cache of located keys, never the result, so it does not grow with
// the number of records.
//
// Locate runs the query's SQL as a subquery,
//   SELECT * FROM (<SQL>) AS q WHERE q."K1" = ? AND q."K2" = ? LIMIT 1
// with the key values bound as parameters. When the SQL has an ORDER BY, the
// subquery's rows are numbered first (row_number() over it) and the lowest
// number wins, so duplicates resolve to the first record in the query's
// order, as in memory; that numbering makes the database evaluate the whole
// query on every round trip, so large data sets should leave ORDER BY out of
// the query that Locate searches. Without ORDER BY the query has no order
// and the first record the database returns wins.
//
// Keys compare as the in-memory Locate compares them: a number matches a
// number of equal value, text matches equal text (case-sensitive), text never
// matches a number, Null never matches. Keys and key fields of other kinds
// (date-times, booleans) and Locate options raise EDatabaseError.
//
// What the data set cannot know in this mode raises EDatabaseError while it
// is open: RecordCount, First, Next, SetRecNo, Edit. RecNo is 0 until a
// Locate found a record, then 1; Eof() is true until then. It is read-only.
//
// PrefetchKeys fetches the records of many keys in one statement per
// ChunkSize keys (on PostgreSQL a join against the keys bound as one array
// per key column, prepared once per connection); Locate then answers them from the cache. The cache holds
// at most CacheSize keys (found or not); it is emptied when full and dropped
// by Close. A failure (a lost server, say) raises EDatabaseError and leaves
// the data set open: the next round trip connects again.

#include <Quadrix/Export.h>
#include <Quadrix/data/DataSet.h>
#include <Quadrix/core/StringList.h>

#include <memory>

class QUADRIX_SQL_EXPORT TOnDemandQuery : public TDataSet {
public:
    explicit TOnDemandQuery(QString name = {});
    ~TOnDemandQuery() override;

    const QString& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const QString& alias) { databaseName_ = alias; }
    TStringList& SQL() { return sql_; }
    const TStringList& SQL() const { return sql_; }
    void SetSQL(const TStringList& sql) { sql_.Assign(sql); }

    // Keys kept in the cache, found or not; at least ChunkSize. Takes effect at the next Open.
    int CacheSize() const { return cacheSize_; }
    void SetCacheSize(int value);
    // Keys per statement of PrefetchKeys.
    static constexpr int ChunkSize = 1000;

    // Statements run against the database since the last Open, that Open's
    // included; PostgreSQL's one PREPARE per connection is not counted.
    int StatementCount() const;
    // Keys the cache holds now.
    int CachedKeys() const;
    // Drops the cache, for records changed in the database since they were
    // fetched; the current record stays. The next Locate asks again.
    void ClearCache();

    bool Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options = {}) override;
    // Answered from the cache or the database; the current record stays.
    bool Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultField, QString& Text,
                Variant& Value) override;
    void PrefetchKeys(const QString& KeyFields, const std::vector<Variant>& KeyValues) override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool HoldsAllRecords() const override { return false; }

private:
    struct Impl;
    // The cached record of the first record with these keys; see Locate.
    bool cachedRow(const QString& KeyFields, const Variant& KeyValues, const TDataStore*& rows, int& row);
    QString databaseName_;  // the engine's alias
    TStringList sql_;       // the query text, line by line
    int cacheSize_ = 20000; // see CacheSize
    std::unique_ptr<Impl> d_;
};
