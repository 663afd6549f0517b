#include <Quadrix/sql/OnDemandQuery.h>

#include <Quadrix/core/ErrorHook.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/data/DataStore.h>
#include <Quadrix/sql/DatabaseEngine.h>
#include "EngineDriver.h"
#include "SqlText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <functional>
#include <list>

namespace {

// The cache's key of one value: equal values under the in-memory comparison
// (Integer 5 and Float 5.0 alike) give equal texts. False for a value that
// matches nothing (Null, NaN) and for kinds this query does not compare.
enum class TKeyKind { Usable, NeverMatches, Unsupported };

TKeyKind keyText(const Variant& v, QString& out) {
    switch (v.VarType()) {
    case TVarType::Integer: out += 'i' + QString::number(v.AsInteger()); return TKeyKind::Usable;
    case TVarType::Float: {
        const double f = v.AsFloat();
        if (std::isnan(f)) return TKeyKind::NeverMatches;
        if (std::trunc(f) == f && f >= -9.2233720368547758e18 && f < 9.2233720368547758e18)
            out += 'i' + QString::number(static_cast<std::int64_t>(f));
        else
            out += 'f' + QString::number(f, 'g', 17);
        return TKeyKind::Usable;
    }
    case TVarType::String:
        out += 's' + QString::number(v.AsString().size()) + ':' + v.AsString();
        return TKeyKind::Usable;
    case TVarType::Unassigned:
    case TVarType::Null: return TKeyKind::NeverMatches;
    default: return TKeyKind::Unsupported;
    }
}

}  // namespace

struct TOnDemandQuery::Impl {
    explicit Impl(TOnDemandQuery* o) : owner(o) {}

    TOnDemandQuery* owner;                  // the data set whose fields these are
    std::unique_ptr<TEngineDriver> driver;  // the engine's, while open
    std::vector<QString> rawNames;          // the columns' names as the database gives them
    std::vector<TColumnKind> kinds;         // how the store holds each column
    int statements = 0;                     // see StatementCount

    // The cache: the records fetched, in generations. A generation is the
    // keys of one hint (kept and dropped together, so a screen hinted whole
    // stays whole) or a run of keys located one at a time. When full, the
    // generations used least lately go first; a key found uses its own.
    struct Generation {
        explicit Generation(TDataSet* owner) : rows(owner) {}
        TDataStore rows;             // one per key found
        std::vector<QString> keys;   // every key cached under it, found or not
        std::uint64_t hint = 0;      // the hint that last asked for one of its keys
    };
    using Generations = std::list<Generation>;  // least lately used first
    struct Entry {
        Generations::iterator generation;
        int row;  // in its rows; -1 for a key without a record
    };
    Generations generations;
    Generations::iterator singles = generations.end();  // the run Locates add to, if any
    QHash<QString, Entry> index;   // key text -> where it is cached
    std::uint64_t hints = 0;       // PrefetchKeys calls so far
    std::vector<std::pair<QString, TFieldType>> defs;  // the columns, for each generation's rows
    int cacheSize = 0;             // see CacheSize, as of Open

    QString lastKeyFields;         // KeyFields of the last Locate or prefetch
    std::vector<int> keyCols;      // its columns

    // The columns of key fields, each a number or text and named once.
    std::vector<TKeyColumn> keyColumnsOf(const QString& KeyFields) const {
        std::vector<TKeyColumn> keys;
        for (const QString& part : KeyFields.split(';')) {
            const QString name = Trim(part);
            if (name.isEmpty()) continue;
            TField* f = owner->FieldByName(name);
            const TColumnKind kind = kinds[static_cast<std::size_t>(f->Index())];
            if (kind != TColumnKind::Int && kind != TColumnKind::Float && kind != TColumnKind::String)
                throw EDatabaseError(owner->errorPrefix() + QString("Key field '%1' is neither a number nor text: the "
                                                             "database cannot compare it as Locate does")
                                                         .arg(f->FieldName()));
            checkOwnName(f);
            keys.push_back({f->Index(), kind});
        }
        return keys;
    }

    void checkOwnName(const TField* f) const {
        if (f->FieldName() != rawNames[static_cast<std::size_t>(f->Index())])
            throw EDatabaseError(owner->errorPrefix() + QString("Key field '%1' repeats another column's name; name it "
                                                         "with AS in the SQL")
                                                     .arg(f->FieldName()));
    }

    // The key columns of KeyFields, checked once per key list.
    void useKeyFields(const QString& KeyFields) {
        if (KeyFields == lastKeyFields && !keyCols.empty()) return;
        const std::vector<TKeyColumn> keys = keyColumnsOf(KeyFields);
        std::vector<int> cols;
        for (const TKeyColumn& k : keys) cols.push_back(k.col);
        if (cols != keyCols) {
            driver->UseKeyColumns(keys);
            clearCache();  // the cache's key texts belong to one key list
        }
        keyCols = std::move(cols);
        lastKeyFields = KeyFields;
    }

    // ---- the cache

    void clearCache() {
        index.clear();
        generations.clear();
        singles = generations.end();
    }

    void use(Generations::iterator g) { generations.splice(generations.end(), generations, g); }

    Generations::iterator newGeneration() {
        generations.emplace_back(owner);
        generations.back().rows.DefineColumns(defs);
        return std::prev(generations.end());
    }

    // Drops the generations used least lately until `keys` more fit, but
    // none the hint `keep` asked for. Returns how many fit now.
    qsizetype makeRoom(qsizetype keys, std::uint64_t keep) {
        while (!generations.empty() && index.size() + keys > cacheSize) {
            Generation& oldest = generations.front();
            if (keep && oldest.hint == keep) break;
            for (const QString& k : oldest.keys) index.remove(k);
            if (singles == generations.begin()) singles = generations.end();
            generations.pop_front();
        }
        return std::max<qsizetype>(0, cacheSize - index.size());
    }

    // The generation a Locate of one key adds to.
    Generations::iterator singlesGeneration() {
        if (singles == generations.end() || static_cast<int>(singles->keys.size()) >= TOnDemandQuery::ChunkSize)
            singles = newGeneration();
        use(singles);
        return singles;
    }

    void cacheKey(Generations::iterator g, const QString& key, int row) {
        index.insert(key, Entry{g, row});
        g->keys.push_back(key);
    }

    struct Wanted {
        QString text;               // the key text
        std::vector<Variant> keys;  // one value per key column
    };

    // One round trip for the wanted keys (all distinct, none cached): the
    // first record of each goes into generation into, a key without one is
    // cached there as missing.
    void fetch(const std::vector<Wanted>& wanted, bool limitOne, Generations::iterator into) {
        std::vector<const std::vector<Variant>*> keys;
        QSet<QString> asked;
        for (const Wanted& w : wanted) {
            keys.push_back(&w.keys);
            asked.insert(w.text);
        }
        const int columns = static_cast<int>(rawNames.size());
        const auto take = [&](const TFetchedRow& row) {
            QString key;
            for (int c : keyCols)
                if (keyText(row.KeyValue(c, kinds[static_cast<std::size_t>(c)]), key) != TKeyKind::Usable) return;
            if (!asked.contains(key) || index.contains(key)) return;  // a later duplicate: the first won
            for (int c = 0; c < columns; ++c) row.Append(into->rows, c, kinds[static_cast<std::size_t>(c)]);
            into->rows.EndRow();
            cacheKey(into, key, into->rows.RowCount() - 1);
        };
        if (driver->FetchKeys(keys, limitOne, take)) ++statements;
        for (const QString& key : asked)
            if (!index.contains(key)) cacheKey(into, key, -1);
    }
};

TOnDemandQuery::TOnDemandQuery(QString name) : TDataSet(std::move(name)), d_(std::make_unique<Impl>(this)) {}

TOnDemandQuery::~TOnDemandQuery() {
    // Here, not in the base: closing needs the connection this class holds.
    try {
        Close();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TOnDemandQuery::SetCacheSize(int value) { cacheSize_ = std::max(value, ChunkSize); }

int TOnDemandQuery::StatementCount() const { return d_->statements; }

int TOnDemandQuery::CachedKeys() const { return static_cast<int>(d_->index.size()); }

void TOnDemandQuery::ClearCache() { d_->clearCache(); }

void TOnDemandQuery::InternalOpen() {
    Impl& d = *d_;
    const DatabaseEngine::TAliasTarget target = DatabaseEngine::FindAlias(databaseName_);
    const QString context = errorPrefix() + DatabaseEngine::QueryFailure(target);
    const QString sql = OneStatement(sql_.Text(), target.Driver, context);
    // A false hit (ORDER BY in a string or a subquery) only costs speed.
    static const QRegularExpression orderBy(R"(\border\s+by\b)", QRegularExpression::CaseInsensitiveOption);
    d.statements = 0;
    d.lastKeyFields.clear();
    d.keyCols.clear();
    d.cacheSize = cacheSize_;
    d.driver = TEngineDriver::For(target, errorPrefix(), context);
    try {
        ++d.statements;
        const std::vector<TResultColumn> columns = d.driver->LearnColumns(sql, orderBy.match(sql).hasMatch());
        d.rawNames.clear();
        for (const TResultColumn& c : columns) d.rawNames.push_back(c.name);
        d.defs = StoreColumns(columns);
        store().DefineColumns(d.defs);
        d.kinds.clear();
        for (int c = 0; c < store().ColumnCount(); ++c) d.kinds.push_back(store().ColumnKind(c));
    } catch (...) {
        d.driver.reset();
        throw;
    }
}

void TOnDemandQuery::InternalClose() {
    d_->clearCache();
    d_->driver.reset();
    store().ClearRows();
}

namespace {

// KeyValues split as Locate takes them; false when their shape does not fit.
bool splitKeys(std::size_t count, const Variant& values, std::vector<Variant>& out) {
    out.clear();
    if (count == 1) {
        if (values.IsArray()) {
            if (values.ArrayHighBound() != 0) return false;
            out.push_back(values.Get(0));
        } else {
            out.push_back(values);
        }
        return true;
    }
    for (std::size_t i = 0; i < count; ++i) out.push_back(values.Get(static_cast<int>(i)));
    return true;
}

}  // namespace

// The cached record of the first record with these keys, fetched when not
// cached; false when there is none.
bool TOnDemandQuery::cachedRow(const QString& KeyFields, const Variant& KeyValues, const TDataStore*& rows, int& row) {
    if (!Active()) throw EDatabaseError(errorPrefix() + "Cannot perform this operation on a closed dataset");
    Impl& d = *d_;
    d.useKeyFields(KeyFields);
    if (d.keyCols.empty()) return false;

    Impl::Wanted w;
    if (!splitKeys(d.keyCols.size(), KeyValues, w.keys)) return false;
    for (const Variant& k : w.keys) {
        const TKeyKind kind = keyText(k, w.text);
        if (kind == TKeyKind::NeverMatches) return false;
        if (kind == TKeyKind::Unsupported)
            throw EDatabaseError(errorPrefix() + "Locate takes numbers and text as keys when the records stay in "
                                                 "the database");
    }
    auto it = d.index.constFind(w.text);
    if (it != d.index.constEnd()) {
        d.use(it->generation);
    } else {
        d.makeRoom(1, 0);
        d.fetch({w}, true, d.singlesGeneration());
        it = d.index.constFind(w.text);
        if (it == d.index.constEnd()) return false;
    }
    if (it->row < 0) return false;
    rows = &it->generation->rows;
    row = it->row;
    return true;
}

bool TOnDemandQuery::Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    if (!Active()) throw EDatabaseError(errorPrefix() + "Cannot perform this operation on a closed dataset");
    if (!Options.Empty())
        throw EDatabaseError(errorPrefix() + "Locate options are not available when the records stay in the database");
    const TDataStore* rows = nullptr;
    int row = -1;
    if (!cachedRow(KeyFields, KeyValues, rows, row)) return false;
    TDataStore& own = store();
    own.ClearRows();
    for (int c = 0; c < own.ColumnCount(); ++c) own.AppendValue(c, rows->Value(row, c));
    own.EndRow();
    FoundRecordLoaded();
    return true;
}

bool TOnDemandQuery::Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultField,
                            QString& Text, Variant& Value) {
    const TDataStore* rows = nullptr;
    int row = -1;
    if (!cachedRow(KeyFields, KeyValues, rows, row)) return false;
    // Read from the cache: the current record and the links stay as they were.
    const int col = FieldByName(ResultField)->Index();
    Text = rows->Text(row, col);
    Value = rows->Value(row, col);
    return true;
}

void TOnDemandQuery::PrefetchKeys(const QString& KeyFields, const std::vector<Variant>& KeyValues) {
    if (!Active() || KeyValues.empty()) return;
    Impl& d = *d_;
    try {
        d.useKeyFields(KeyFields);
    } catch (const EDatabaseError&) {
        return;  // a hint; the Locates that follow report it
    }
    if (d.keyCols.empty()) return;
    // The hint's keys cached already are used now, so that making room for
    // the others keeps them.
    const std::uint64_t hint = ++d.hints;
    std::vector<Impl::Wanted> wanted;
    QSet<QString> seen;
    for (const Variant& values : KeyValues) {
        Impl::Wanted w;
        if (!splitKeys(d.keyCols.size(), values, w.keys)) continue;
        bool usable = true;
        for (const Variant& k : w.keys) usable = usable && keyText(k, w.text) == TKeyKind::Usable;
        if (!usable) continue;
        if (const auto it = d.index.constFind(w.text); it != d.index.constEnd()) {
            if (it->generation->hint != hint) {
                it->generation->hint = hint;
                d.use(it->generation);
            }
            continue;
        }
        if (seen.contains(w.text)) continue;
        seen.insert(w.text);
        wanted.push_back(std::move(w));
    }
    if (wanted.empty()) return;
    const qsizetype room = d.makeRoom(static_cast<qsizetype>(wanted.size()), hint);
    if (static_cast<qsizetype>(wanted.size()) > room) wanted.resize(static_cast<std::size_t>(room));
    if (wanted.empty()) return;
    const auto g = d.newGeneration();
    g->hint = hint;
    for (std::size_t from = 0; from < wanted.size(); from += ChunkSize) {
        const std::size_t to = std::min(wanted.size(), from + ChunkSize);
        d.fetch(std::vector<Impl::Wanted>(wanted.begin() + static_cast<std::ptrdiff_t>(from),
                                          wanted.begin() + static_cast<std::ptrdiff_t>(to)),
                false, g);
    }
}

std::vector<TOnDemandQuery::TKeyAggregate> TOnDemandQuery::AggregateKeys(const QString& GroupFields,
                                                                         const QString& ValueField,
                                                                         TSqlAggregate Aggregate,
                                                                         const std::vector<Variant>& KeyValues) {
    if (!Active()) throw EDatabaseError(errorPrefix() + "Cannot perform this operation on a closed dataset");
    Impl& d = *d_;
    const std::vector<TKeyColumn> groups = d.keyColumnsOf(GroupFields);
    TField* f = FieldByName(ValueField);
    const TColumnKind kind = d.kinds[static_cast<std::size_t>(f->Index())];
    if (Aggregate != TSqlAggregate::Count && kind != TColumnKind::Int && kind != TColumnKind::Float) {
        const char* what = Aggregate == TSqlAggregate::Sum   ? "sum"
                           : Aggregate == TSqlAggregate::Min ? "minimum"
                           : Aggregate == TSqlAggregate::Max ? "maximum"
                                                             : "average";
        throw EDatabaseError(errorPrefix() + QString("Field '%1' is not a number: the database cannot take its %2")
                                                 .arg(f->FieldName(), what));
    }
    d.checkOwnName(f);
    const TKeyColumn value{f->Index(), kind};

    std::vector<TKeyAggregate> result;
    const auto out = [&](std::size_t key, const Variant& v) { result.push_back({key, v}); };
    if (groups.empty()) {
        if (d.driver->AggregateKeys(groups, {}, value, Aggregate, out)) ++d.statements;
        return result;
    }
    // The keys that can match, as Locate takes them; the others have no records.
    std::vector<std::vector<Variant>> split;
    std::vector<std::size_t> from;  // the index in KeyValues of each split key
    for (std::size_t i = 0; i < KeyValues.size(); ++i) {
        std::vector<Variant> keys;
        if (!splitKeys(groups.size(), KeyValues[i], keys)) continue;
        bool usable = true;
        for (const Variant& k : keys) {
            QString text;
            const TKeyKind kk = keyText(k, text);
            if (kk == TKeyKind::Unsupported)
                throw EDatabaseError(errorPrefix() + "Locate takes numbers and text as keys when the records stay in "
                                                     "the database");
            usable = usable && kk == TKeyKind::Usable;
        }
        if (!usable) continue;
        split.push_back(std::move(keys));
        from.push_back(i);
    }
    for (std::size_t first = 0; first < split.size(); first += ChunkSize) {
        const std::size_t last = std::min(split.size(), first + ChunkSize);
        std::vector<const std::vector<Variant>*> chunk;
        for (std::size_t i = first; i < last; ++i) chunk.push_back(&split[i]);
        if (d.driver->AggregateKeys(groups, chunk, value, Aggregate,
                                    [&](std::size_t key, const Variant& v) { out(from[first + key], v); }))
            ++d.statements;
    }
    return result;
}
