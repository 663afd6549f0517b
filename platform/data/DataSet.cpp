#include <Quadrix/data/DataSet.h>

#include <Quadrix/core/ErrorHook.h>
#include <Quadrix/data/DataSource.h>
#include <Quadrix/data/DataStore.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/core/StringList.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The slots of an index, zeroed. A table bigger than the caches is mapped
// in huge pages where the system offers them: a Locate's random slot then
// costs a cache miss, but rarely a page-table walk on top of it.
class SlotTable {
public:
    SlotTable() = default;
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;
    ~SlotTable() { release(); }

    void Assign(std::size_t count) {
        release();
        const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(std::uint32_t);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        if (bytes >= 2 * kHuge) {
            // Rounded up to whole huge pages, and aligned to one: a mapping
            // one huge page longer, with the parts before and after unmapped.
            const std::size_t length = (bytes + kHuge - 1) / kHuge * kHuge;
            void* raw = mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (raw != MAP_FAILED) {
                auto* base = static_cast<char*>(raw);
                const std::size_t lead = (kHuge - reinterpret_cast<std::uintptr_t>(base) % kHuge) % kHuge;
                if (lead) munmap(base, lead);
                if (kHuge - lead) munmap(base + lead + length, kHuge - lead);
                madvise(base + lead, length, MADV_HUGEPAGE);
                slots_ = reinterpret_cast<std::uint32_t*>(base + lead);
                mapped_ = length;
                size_ = count;
                return;
            }
        }
#endif
        slots_ = static_cast<std::uint32_t*>(std::calloc(bytes / sizeof(std::uint32_t), sizeof(std::uint32_t)));
        if (!slots_) throw std::bad_alloc();
        size_ = count;
    }
    std::size_t Size() const { return size_; }
    std::uint32_t& operator[](std::size_t i) { return slots_[i]; }
    const std::uint32_t& operator[](std::size_t i) const { return slots_[i]; }

private:
    void release() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (mapped_) munmap(slots_, mapped_);
        else
#endif
            std::free(slots_);
        slots_ = nullptr;
        size_ = mapped_ = 0;
    }
    std::uint32_t* slots_ = nullptr;  // size_ slots
    std::size_t size_ = 0;            // slots in use
    std::size_t mapped_ = 0;          // bytes mapped for them; 0 when they come from malloc
};

// A hash index over one key-field list: an open-addressing table of row
// numbers holding, for each distinct key, only its first row in data-set
// order, so a hit is exactly the linear scan's answer. Rows with a key value
// that nothing can match (Null, NaN) are left out.
struct LocateIndex {
    std::vector<int> cols;  // the key columns, in KeyFields order
    // A slot holds row + 1 in its low rowBits bits (0: empty) and, above,
    // a tag from the key's hash: a probe that meets another key mostly tells
    // so from the slot alone, without reading the store (most probes from
    // a cross-tab find nothing, and the store is far from the table in memory).
    // About 4/3 slots per row (a power of two would give up to 8/3): a
    // hash picks its first slot by scaling its low 32 bits to the size.
    SlotTable table;
    std::uint32_t rowMask = 0;   // the row bits of a slot

    static std::uint64_t combine(std::uint64_t h, std::uint64_t part) {
        return (h ^ part) * 0x100000001B3ull + (h >> 29);
    }
    // The slot number comes from the low bits of the hash, the tag from the high ones.
    std::uint32_t tagOf(std::uint64_t h) const { return static_cast<std::uint32_t>(h >> 32) & ~rowMask; }
    std::size_t slotOf(std::uint64_t h) const {
        return static_cast<std::size_t>(((h & 0xFFFFFFFFull) * table.Size()) >> 32);
    }
    std::size_t nextSlot(std::size_t s) const { return s + 1 == table.Size() ? 0 : s + 1; }

    void build(const TDataStore& store) {
        // A load of at most 3/4, and never a full table: a probe always meets an empty slot.
        table.Assign(std::max<std::size_t>(16, static_cast<std::size_t>(store.RowCount()) * 4 / 3 + 1));
        const int rowBits = std::bit_width(static_cast<std::uint32_t>(store.RowCount()));
        rowMask = rowBits >= 32 ? ~0u : (1u << rowBits) - 1;
        // The slots are spread over a table far bigger than the caches: each
        // row's hash is taken some rows ahead and its slot prefetched, so the
        // insertion rarely waits for memory.
        constexpr int kAhead = 16;
        std::uint64_t ahead[kAhead];
        bool hashed[kAhead];
        const int rows = store.RowCount();
        auto insert = [&](int row, std::uint64_t h) {
            const std::uint32_t tag = tagOf(h);
            for (std::size_t s = slotOf(h);; s = nextSlot(s)) {
                const std::uint32_t slot = table[s];
                if (slot == 0) {
                    table[s] = tag | static_cast<std::uint32_t>(row + 1);
                    return;
                }
                // An earlier row has this key.
                if ((slot & ~rowMask) == tag && sameKey(store, row, static_cast<int>(slot & rowMask) - 1)) return;
            }
        };
        for (int next = 0; next < rows + kAhead; ++next) {
            // The row kAhead back first: its ring place is the one the next row takes.
            const int row = next - kAhead;
            if (row >= 0 && hashed[row % kAhead]) insert(row, ahead[row % kAhead]);
            if (next < rows) {
                std::uint64_t& h = ahead[next % kAhead];
                hashed[next % kAhead] = rowHash(store, next, h);
                if (hashed[next % kAhead]) __builtin_prefetch(&table[slotOf(h)], 1);
            }
        }
    }

    bool rowHash(const TDataStore& store, int row, std::uint64_t& h) const {
        h = 0xCBF29CE484222325ull;
        for (int c : cols) {
            std::uint64_t part = 0;
            if (!store.Hash(row, c, part)) return false;
            h = combine(h, part);
        }
        return true;
    }

    bool sameKey(const TDataStore& store, int a, int b) const {
        for (int c : cols)
            if (!store.SameValue(a, b, c)) return false;
        return true;
    }

    // The hash of keys (one per key column); false for keys nothing can match.
    bool keyHash(const Variant* const* keys, std::uint64_t& h) const {
        h = 0xCBF29CE484222325ull;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            std::uint64_t part = 0;
            if (!LocateHash(*keys[i], part)) return false;
            h = combine(h, part);
        }
        return true;
    }

    void prefetch(const Variant* const* keys) const {
        std::uint64_t h = 0;
        if (keyHash(keys, h)) __builtin_prefetch(&table[slotOf(h)]);
    }

    // The first row matching keys (one per key column), or -1.
    int find(const TDataStore& store, const Variant* const* keys) const {
        std::uint64_t h = 0;
        if (!keyHash(keys, h)) return -1;
        const std::uint32_t tag = tagOf(h);
        auto rowIfSame = [&](std::uint32_t slot) {
            const int row = static_cast<int>(slot & rowMask) - 1;
            for (std::size_t i = 0; i < cols.size(); ++i)
                if (!store.Matches(row, cols[i], *keys[i])) return -1;
            return row;
        };
        std::size_t s = slotOf(h);
#if defined(__SSE2__)
        // Four slots at a time while they lie before the end of the table: a
        // miss, most of a cross-tab's lookups, passes some eight slots at
        // three quarters full. Only the slots before the first empty one
        // belong to the probe, and they are tried in order.
        const __m128i zero = _mm_setzero_si128();
        const __m128i tagBits = _mm_set1_epi32(static_cast<int>(~rowMask));
        const __m128i tags = _mm_set1_epi32(static_cast<int>(tag));
        for (; s + 4 <= table.Size(); s += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&table[s]));
            const auto lanes = [](__m128i equal) { return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(equal))); };
            const unsigned empty = lanes(_mm_cmpeq_epi32(v, zero));
            unsigned same = lanes(_mm_cmpeq_epi32(_mm_and_si128(v, tagBits), tags));
            if (empty) same &= (empty & (0u - empty)) - 1;
            for (; same; same &= same - 1) {
                const int row = rowIfSame(table[s + static_cast<std::size_t>(std::countr_zero(same))]);
                if (row >= 0) return row;
            }
            if (empty) return -1;
        }
        if (s == table.Size()) s = 0;  // the last group ended the table
#endif
        for (;; s = nextSlot(s)) {
            const std::uint32_t slot = table[s];
            if (slot == 0) return -1;
            if ((slot & ~rowMask) != tag) continue;
            const int row = rowIfSame(slot);
            if (row >= 0) return row;
        }
    }
};

// The comparison of a linear Locate with options.
bool matchesWithOptions(const TDataStore& store, int row, int col, const Variant& key, TLocateOptions options) {
    if (options.Empty() || key.VarType() != TVarType::String) return store.Matches(row, col, key);
    if (store.IsNull(row, col)) return false;
    const Variant cell = store.Value(row, col);
    if (cell.VarType() != TVarType::String) return false;
    const Qt::CaseSensitivity cs = options.Contains(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (options.Contains(loPartialKey)) return cell.AsString().startsWith(key.AsString(), cs);
    return cell.AsString().compare(key.AsString(), cs) == 0;
}

// The key values of a Locate, one per key field, read in place from its
// KeyValues; on the stack for the usual few key fields.
struct KeyList {
    static constexpr std::size_t kInline = 8;
    explicit KeyList(std::size_t fields) : count(fields) {
        if (count > kInline) many.resize(count);
        keys = count > kInline ? many.data() : inlineKeys;
    }
    KeyList(const KeyList&) = delete;
    KeyList& operator=(const KeyList&) = delete;

    // False for KeyValues that match nothing (an array of another length for
    // one key field). Where Locate raises (an array too short, no array for
    // several fields) this raises too, or with raise false returns false.
    bool Take(const Variant& KeyValues, bool raise = true) {
        if (count == 1) {
            // One key field takes its value bare or as the only element of an array.
            if (!KeyValues.IsArray()) {
                keys[0] = &KeyValues;
                return true;
            }
            if (KeyValues.ArrayHighBound() != 0) return false;
            keys[0] = &KeyValues.Get(0);
            return true;
        }
        if (!raise && (!KeyValues.IsArray() || KeyValues.ArrayHighBound() + 1 < static_cast<int>(count))) return false;
        for (std::size_t i = 0; i < count; ++i) keys[i] = &KeyValues.Get(static_cast<int>(i));
        return true;
    }

    std::size_t count;                // key fields
    const Variant* inlineKeys[kInline];
    std::vector<const Variant*> many;  // for more than kInline key fields
    const Variant** keys;              // count pointers into KeyValues
};

// `asked` reads the very characters of `held`, which keeps a share of an
// allocated buffer (see Owned): that buffer can neither go nor change while
// held, so the same address and length are the same text.
bool SameBuffer(const QString& held, const QString& asked) {
    return asked.constData() == held.constData() && asked.size() == held.size();
}

// A copy of `text` with a buffer of its own: a literal or raw data has no
// allocation (capacity 0), and the memory it reads may later hold other text.
QString Owned(const QString& text) {
    QString copy = text;
    if (copy.capacity() == 0) copy.detach();
    return copy;
}

}  // namespace

struct TDataSet::Impl {
    explicit Impl(TDataSet* owner) : store(owner) {}

    TDataStore store;                  // field definitions and records
    bool active = false;               // open
    TDataSetState state = dsInactive;  // inactive, browsing or editing
    int recNo = 0;                     // current record, 1-based; 0 when closed or empty
    bool eof = true;                   // Next ran past the last record, or no records
    std::vector<TDataSource*> sources; // bound sources, not owned; each unbinds itself
    std::vector<Variant> editBuffer;   // the current record's values while editing

    bool indexedLocate = true;                         // answer Locate from a hash index
    std::vector<std::unique_ptr<LocateIndex>> indexes; // built on first use per key list
    QString lastKeyFields;                             // the KeyFields text of the last Locate
    std::vector<int> lastKeyCols;                      // its columns
    LocateIndex* lastIndex = nullptr;                  // their index once built; null when none or dropped

    // KeyFields is the text of the last Locate: usually the very string
    // (the grid's), so its buffer answers before its characters are compared.
    bool sameKeyFields(const QString& keyFields) const {
        if (lastKeyCols.empty()) return false;
        return SameBuffer(lastKeyFields, keyFields) || keyFields == lastKeyFields;
    }

    LocateIndex* indexFor(const std::vector<int>& cols) const {
        for (const auto& candidate : indexes)
            if (candidate->cols == cols) return candidate.get();
        return nullptr;
    }
    // The last names FindField answered: a grid asks the same few names, held
    // in its own lists, for every cell it draws. An entry holds its name, so
    // the buffer it matches by address can neither go nor change.
    struct FieldMemo {
        QString name;
        TField* field = nullptr;
        std::uint64_t definitions = 0;  // store.definitions when it was found
    };
    mutable std::array<FieldMemo, 4> fieldMemo;
    mutable std::size_t nextFieldMemo = 0;
    mutable std::size_t lastFieldMemo = 0;  // the entry that answered last

    void dropIndexes() {
        indexes.clear();
        lastIndex = nullptr;
    }
    void forgetDefinitions() {
        dropIndexes();
        lastKeyFields.clear();
        lastKeyCols.clear();
    }
};

TDataStore& TDataSet::store() { return d_->store; }
const TDataStore& TDataSet::store() const { return d_->store; }

void TDataSet::bindSource(TDataSource* source) { d_->sources.push_back(source); }
void TDataSet::unbindSource(TDataSource* source) {
    auto& v = d_->sources;
    v.erase(std::remove(v.begin(), v.end(), source), v.end());
}
void TDataSet::notifyLinks(TLinkEvent event) { TDataSource::notifyLinks(d_->sources, event); }

TDataSet::TDataSet(QString name) : name_(std::move(name)), d_(std::make_unique<Impl>(this)) {}

TDataSet::~TDataSet() {
    try {
        Close();
    } catch (const std::exception& e) {
        // A destructor cannot pass it on; a link's handler failed while the data set went.
        ReportError(e);
    }
    for (TDataSource* source : d_->sources) source->dataSet_ = nullptr;  // its links left at the close
    d_->sources.clear();
}

QString TDataSet::errorPrefix() const { return name_.isEmpty() ? QString() : name_ + ": "; }

void TDataSet::checkOpen() const {
    if (!d_->active) throw EDatabaseError(errorPrefix() + "Cannot perform this operation on a closed dataset");
}

void TDataSet::checkAllRecords(const char* operation) const {
    if (!HoldsAllRecords())
        throw EDatabaseError(errorPrefix() + QString("%1 is not available: the records of this dataset stay in the "
                                                     "database and are reached by Locate only")
                                                 .arg(operation));
}

bool TDataSet::Active() const { return d_->active; }
TDataSetState TDataSet::State() const { return d_->state; }

void TDataSet::SetActive(bool value) {
    if (value == d_->active) return;
    if (value) {
        try {
            InternalOpen();
        } catch (...) {
            d_->store.ClearRows();
            throw;
        }
        d_->forgetDefinitions();
        d_->active = true;
        d_->state = dsBrowse;
        d_->recNo = d_->store.RowCount() > 0 ? 1 : 0;
        d_->eof = d_->store.RowCount() == 0;
        notifyLinks(TLinkEvent::ActiveChange);
    } else {
        d_->editBuffer.clear();
        d_->active = false;
        d_->state = dsInactive;
        d_->recNo = 0;
        d_->eof = true;
        d_->dropIndexes();
        InternalClose();
        notifyLinks(TLinkEvent::ActiveChange);
    }
}

void TDataSet::postIfEditing() {
    if (d_->state == dsEdit) Post();
}

void TDataSet::moveTo(int recNo) {
    d_->recNo = recNo;
    d_->eof = false;
    notifyLinks(TLinkEvent::DataChange);
}

void TDataSet::First() {
    checkOpen();
    checkAllRecords("First");
    postIfEditing();
    if (d_->store.RowCount() == 0) {
        d_->eof = true;
        return;
    }
    moveTo(1);
}

void TDataSet::Next() {
    checkOpen();
    checkAllRecords("Next");
    postIfEditing();
    if (d_->recNo >= d_->store.RowCount()) {
        d_->eof = true;
        return;
    }
    moveTo(d_->recNo + 1);
}

bool TDataSet::Eof() const { return !d_->active || d_->eof; }
int TDataSet::RecNo() const { return d_->active ? d_->recNo : 0; }
int TDataSet::RecordCount() const {
    if (!d_->active) return 0;
    checkAllRecords("RecordCount");
    return d_->store.RowCount();
}

void TDataSet::SetRecNo(int value) {
    if (d_->active) checkAllRecords("Moving by record number");
    if (!d_->active || value < 1 || value > d_->store.RowCount() || value == d_->recNo) return;
    postIfEditing();
    moveTo(value);
}

int TDataSet::FieldCount() const { return d_->store.ColumnCount(); }

TField* TDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount()) throw EListError(QString("List index out of bounds (%1)").arg(index));
    return d_->store.FieldAt(index);
}

TField* TDataSet::FindField(const QString& name) const {
    const Impl& d = *d_;
    // The entry that answered last first: a grid asks one name many times running.
    auto answers = [&](const Impl::FieldMemo& m) {
        return SameBuffer(m.name, name) && m.field && m.definitions == d.store.definitions;
    };
    if (answers(d.fieldMemo[d.lastFieldMemo])) return d.fieldMemo[d.lastFieldMemo].field;
    for (std::size_t i = 0; i < d.fieldMemo.size(); ++i)
        if (answers(d.fieldMemo[i])) {
            d.lastFieldMemo = i;
            return d.fieldMemo[i].field;
        }
    TField* found = nullptr;
    const int n = d.store.ColumnCount();
    for (int i = 0; i < n && !found; ++i)
        if (d.store.FieldAt(i)->FieldName() == name) found = d.store.FieldAt(i);
    for (int i = 0; i < n && !found; ++i)
        if (d.store.FieldAt(i)->FieldName().compare(name, Qt::CaseInsensitive) == 0) found = d.store.FieldAt(i);
    // Only a name with a buffer of its own can be told again by its buffer.
    if (found && name.capacity() > 0) {
        d.fieldMemo[d.nextFieldMemo] = {name, found, d.store.definitions};
        d.nextFieldMemo = (d.nextFieldMemo + 1) % d.fieldMemo.size();
    }
    return found;
}

void TDataSet::fieldNotFound(const QString& name) const {
    throw EDatabaseError(errorPrefix() + QString("Field '%1' not found").arg(name));
}

bool TDataSet::Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    const int recNo = FindRecNo(KeyFields, KeyValues, Options);
    if (recNo == 0) return false;
    postIfEditing();
    moveTo(recNo);
    return true;
}

int TDataSet::FindRecNo(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    checkOpen();
    Impl& d = *d_;
    if (!d.sameKeyFields(KeyFields)) {
        d.lastIndex = nullptr;
        std::vector<int> cols;
        for (const QString& part : KeyFields.split(';')) {
            const QString name = Trim(part);
            if (!name.isEmpty()) cols.push_back(FieldByName(name)->Index());
        }
        d.lastKeyCols = std::move(cols);
        d.lastKeyFields = Owned(KeyFields);
    }
    // Read, not copied: the grid calls this once per cell it draws.
    const std::vector<int>& cols = d.lastKeyCols;
    if (cols.empty()) return 0;

    KeyList keyList(cols.size());
    if (!keyList.Take(KeyValues)) return 0;
    const Variant* const* keys = keyList.keys;

    int found = -1;
    if (d.indexedLocate && Options.Empty()) {
        LocateIndex* index = d.lastIndex ? d.lastIndex : d.indexFor(cols);
        if (!index) {
            auto fresh = std::make_unique<LocateIndex>();
            fresh->cols = cols;
            fresh->build(d.store);
            index = fresh.get();
            d.indexes.push_back(std::move(fresh));
        }
        d.lastIndex = index;
        found = index->find(d.store, keys);
    } else {
        const int rows = d.store.RowCount();
        for (int row = 0; row < rows && found < 0; ++row) {
            bool all = true;
            for (std::size_t i = 0; all && i < cols.size(); ++i)
                all = matchesWithOptions(d.store, row, cols[i], *keys[i], Options);
            if (all) found = row;
        }
    }
    return found + 1;
}

bool TDataSet::Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultField, QString& Text,
                      Variant& Value) {
    const int recNo = FindRecNo(KeyFields, KeyValues);
    if (recNo == 0) return false;
    const TField* f = FieldByName(ResultField);
    Text = f->TextAt(recNo);
    Value = f->ValueAt(recNo);
    return true;
}

void TDataSet::PrefetchLocate(const QString& KeyFields, const Variant& KeyValues) const {
    PrefetchLocate(KeyFields, &KeyValues, 1);
}

void TDataSet::PrefetchLocate(const QString& KeyFields, const Variant* KeyValues, std::size_t Count) const {
    const Impl& d = *d_;
    if (!d.active || !d.indexedLocate || !d.sameKeyFields(KeyFields)) return;
    const LocateIndex* index = d.lastIndex;
    if (!index) return;
    KeyList keyList(d.lastKeyCols.size());
    for (std::size_t i = 0; i < Count; ++i)
        // Where a Locate raises for these keys, a hint just does nothing.
        if (keyList.Take(KeyValues[i], false)) index->prefetch(keyList.keys);
}

void TDataSet::PrefetchKeys(const QString&, const std::vector<Variant>&) {}

bool TDataSet::TakesPrefetchHints() const { return !HoldsAllRecords(); }

void TDataSet::SetIndexedLocate(bool on) {
    if (on == d_->indexedLocate) return;
    d_->indexedLocate = on;
    if (!on) d_->dropIndexes();
}

bool TDataSet::IndexedLocate() const { return d_->indexedLocate; }

void TDataSet::Edit() {
    checkOpen();
    checkAllRecords("Editing");
    if (d_->state == dsEdit) return;
    if (d_->recNo < 1) throw EDatabaseError(errorPrefix() + "Cannot edit an empty dataset");
    const int row = d_->recNo - 1;
    d_->editBuffer.clear();
    for (int c = 0; c < d_->store.ColumnCount(); ++c) d_->editBuffer.push_back(d_->store.Value(row, c));
    d_->state = dsEdit;
    notifyLinks(TLinkEvent::EditingChange);
}

void TDataSet::Post() {
    checkOpen();
    if (d_->state != dsEdit) throw EDatabaseError(errorPrefix() + "Dataset not in edit mode");
    notifyLinks(TLinkEvent::UpdateData);
    // A handler may have closed the data set or ended the edit.
    if (d_->state != dsEdit) return;
    const int row = d_->recNo - 1;
    for (int c = 0; c < d_->store.ColumnCount(); ++c)
        d_->store.SetValue(row, c, d_->editBuffer[static_cast<std::size_t>(c)]);
    d_->editBuffer.clear();
    d_->dropIndexes();
    d_->state = dsBrowse;
    notifyLinks(TLinkEvent::DataChange);
    notifyLinks(TLinkEvent::EditingChange);
}

void TDataSet::Cancel() {
    if (d_->state != dsEdit) return;
    d_->editBuffer.clear();
    d_->state = dsBrowse;
    notifyLinks(TLinkEvent::DataChange);
    notifyLinks(TLinkEvent::EditingChange);
}

int TDataSet::MovedRecNo(int OldRecNo) const { return OldRecNo >= 1 && OldRecNo <= RecordCount() ? OldRecNo : 0; }

bool TDataSet::settleCursor(int CurrentRecNo) {
    d_->dropIndexes();
    if (!d_->active) return false;
    const int rows = d_->store.RowCount();
    if (CurrentRecNo >= 1 && CurrentRecNo <= rows) d_->recNo = CurrentRecNo;
    if (d_->state == dsEdit && d_->recNo > rows) {
        d_->editBuffer.clear();
        d_->state = dsBrowse;
        notifyLinks(TLinkEvent::EditingChange);
    }
    if (rows == 0) {
        d_->recNo = 0;
        d_->eof = true;
    } else if (d_->recNo < 1 || d_->recNo > rows) {
        d_->recNo = d_->recNo < 1 ? 1 : rows;
        d_->eof = false;
    }
    return true;
}

void TDataSet::RecordsChanged(int CurrentRecNo) {
    if (settleCursor(CurrentRecNo)) notifyLinks(TLinkEvent::RecordsChange);
}

void TDataSet::FoundRecordLoaded() {
    if (settleCursor(1)) notifyLinks(TLinkEvent::DataChange);
}

Variant TDataSet::currentValue(int col) const {
    if (!d_->active || d_->recNo < 1) return Variant::Null();
    if (d_->state == dsEdit) return d_->editBuffer[static_cast<std::size_t>(col)];
    return d_->store.Value(d_->recNo - 1, col);
}

QString TDataSet::currentText(int col) const {
    if (!d_->active || d_->recNo < 1) return {};
    if (d_->state == dsEdit) return d_->editBuffer[static_cast<std::size_t>(col)].AsString();
    return d_->store.Text(d_->recNo - 1, col);
}

Variant TDataSet::recordValue(int recNo, int col) const {
    if (!d_->active || recNo < 1 || recNo > d_->store.RowCount()) return Variant::Null();
    if (recNo == d_->recNo) return currentValue(col);
    return d_->store.Value(recNo - 1, col);
}

QString TDataSet::recordText(int recNo, int col) const {
    if (!d_->active || recNo < 1 || recNo > d_->store.RowCount()) return {};
    if (recNo == d_->recNo) return currentText(col);
    return d_->store.Text(recNo - 1, col);
}

void TDataSet::setEditValue(int col, const Variant& value) {
    Q_ASSERT(d_->state == dsEdit);
    d_->editBuffer[static_cast<std::size_t>(col)] = value;
}
