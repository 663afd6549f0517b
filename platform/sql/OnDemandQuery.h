#pragma once
/// @file
/// A query whose records stay in the database: Open prepares the SQL and
/// learns its columns but reads no rows, and each Locate asks the database
/// for the first record with those keys. Memory holds the found record and a
/// bounded cache of located keys, never the result, so it does not grow with
/// the number of records.
///
/// Locate runs the query's SQL as a subquery,
///   `SELECT * FROM (<SQL>) AS q WHERE q."K1" = ? AND q."K2" = ? LIMIT 1`
/// with the key values bound as parameters. The SQL is one statement (one
/// semicolon may end it); more is refused at Open, before anything runs.
///
/// Of several records with the same keys the first wins, as in memory:
///   with ORDER BY   the subquery's rows are numbered (row_number() over it)
///                   and the lowest number wins, the query's order, on both
///                   engines; the numbering makes the database evaluate the
///                   whole query on every round trip, so large data sets
///                   should leave ORDER BY out of the query Locate searches.
///   SQLite          the first row SQLite gives for those keys: for a table,
///                   the lowest rowid, which is the order a plain scan gives.
///   PostgreSQL      each key is its own probe, LIMIT 1, whatever the batch:
///                   the first row the query gives for those keys; for a
///                   table, the one stored first (an index lists equal keys in
///                   storage order), which is the order of a plain scan until
///                   rows are updated or the server starts a scan elsewhere
///                   (a synchronized or parallel scan of a big table). Only
///                   ORDER BY fixes an order on PostgreSQL, in memory too.
///
/// Keys compare as the in-memory Locate compares them: a number matches a
/// number of equal value, text matches equal text (case-sensitive), text never
/// matches a number, Null never matches. Keys and key fields of other kinds
/// (date-times, booleans) and Locate options raise EDatabaseError. On
/// PostgreSQL a text key meets a column of another type in that type's
/// output text (uuid through its canonical form, so its index serves; char(n)
/// padded, as the client holds it); bytea, time and time with time zone
/// columns, whose values the client holds in another form, raise
/// EDatabaseError when first used as key fields.
///
/// What the data set cannot know in this mode raises EDatabaseError while it
/// is open: RecordCount, First, Next, SetRecNo, Edit. RecNo is 0 until a
/// Locate found a record, then 1; Eof() is true until then. It is read-only.
///
/// PrefetchKeys fetches the records of many keys in one statement per
/// ChunkSize keys (on PostgreSQL the keys bound as one array per key column,
/// prepared once per connection); Locate then answers them from the cache.
/// The cache holds at most CacheSize keys (found or not). When it is full the
/// keys used least lately make room, a hint's keys together (a key located
/// alone joins a run of such keys), and never the keys of the hint being
/// made room for; Close drops it. A failure (a lost server, say) raises
/// EDatabaseError and leaves the data set open: the next round trip connects
/// again.

#include <Quadrix/Export.h>
#include <Quadrix/data/DataSet.h>
#include <Quadrix/core/StringList.h>

#include <memory>

/// A query whose records stay in the database; see the file's description.
class QUADRIX_SQL_EXPORT TOnDemandQuery : public TDataSet {
public:
    explicit TOnDemandQuery(QString name = {});  ///< closed, without alias or SQL
    ~TOnDemandQuery() override;

    ///@{
    /// The database engine's alias the query runs on (DatabaseEngine.h).
    const QString& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const QString& alias) { databaseName_ = alias; }
    ///@}
    ///@{
    /// The statement's lines, joined with line breaks when it runs.
    TStringList& SQL() { return sql_; }
    const TStringList& SQL() const { return sql_; }
    ///@}
    void SetSQL(const TStringList& sql) { sql_.Assign(sql); }  ///< replaces the statement's lines

    /// Keys kept in the cache, found or not; at least ChunkSize. Takes effect at the next Open.
    ///@{
    int CacheSize() const { return cacheSize_; }
    void SetCacheSize(int value);
    ///@}
    /// Keys per statement of PrefetchKeys.
    static constexpr int ChunkSize = 1000;

    /// Statements run against the database since the last Open, that Open's
    /// included; PostgreSQL's one PREPARE per connection is not counted.
    int StatementCount() const;
    /// Keys the cache holds now.
    int CachedKeys() const;
    /// Drops the cache, for records changed in the database since they were
    /// fetched; the current record stays. The next Locate asks again.
    void ClearCache();

    bool Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options = {}) override;
    /// Answered from the cache or the database; the current record stays.
    bool Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultField, QString& Text,
                Variant& Value) override;
    void PrefetchKeys(const QString& KeyFields, const std::vector<Variant>& KeyValues) override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool HoldsAllRecords() const override { return false; }

private:
    struct Impl;
    /// The cached record of the first record with these keys; see Locate.
    bool cachedRow(const QString& KeyFields, const Variant& KeyValues, const TDataStore*& rows, int& row);
    QString databaseName_;  ///< the engine's alias
    TStringList sql_;       ///< the query text, line by line
    int cacheSize_ = 20000; ///< see CacheSize
    std::unique_ptr<Impl> d_;
};
