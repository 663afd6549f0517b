#include <Quadrix/data/ModelDataSet.h>

#include <Quadrix/core/ErrorHook.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/data/DataStore.h>

#include <QAbstractItemModel>
#include <QDate>
#include <QPersistentModelIndex>
#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

Variant toVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return Variant::Null();
    switch (v.metaType().id()) {
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong: return Variant(static_cast<std::int64_t>(v.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max())) return Variant(static_cast<double>(u));
        return Variant(static_cast<std::int64_t>(u));
    }
    case QMetaType::Float:
    case QMetaType::Double: return Variant(v.toDouble());
    case QMetaType::QDate: return Variant(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime: return Variant(v.toDateTime());
    default: return Variant(v.toString());
    }
}

// The field type a column's values call for; see the header.
TFieldType typeOf(const std::vector<Variant>& values, int col, int cols) {
    bool seen = false, mixed = false, anyFloat = false;
    TVarType kind = TVarType::Null;
    for (std::size_t i = static_cast<std::size_t>(col); i < values.size(); i += static_cast<std::size_t>(cols)) {
        TVarType k = values[i].VarType();
        if (k == TVarType::Null) continue;
        if (k == TVarType::Float) {
            anyFloat = true;
            k = TVarType::Integer;  // integers and floats make one numeric kind
        }
        if (!seen) kind = k;
        mixed = mixed || k != kind;
        seen = true;
    }
    if (!seen || mixed) return ftString;
    switch (kind) {
    case TVarType::Integer: return anyFloat ? ftFloat : ftInteger;
    case TVarType::Boolean: return ftBoolean;
    case TVarType::DateTime: return ftDateTime;
    case TVarType::Unassigned:
    case TVarType::Null:
    case TVarType::Float:  // folded into Integer above
    case TVarType::String:
    case TVarType::Array: return ftString;
    }
    return ftString;  // a value outside the enum
}

// Raised inside a read when host code in the model closed the data set,
// bound it to another model or opened it anew: what was read has nowhere to
// go. It never leaves the data set.
struct ModelLeft {};

}  // namespace

struct TModelDataSet::Impl {
    explicit Impl(TModelDataSet& owner) : self(owner) {}

    TModelDataSet& self;
    QPointer<QAbstractItemModel> model;  // not owned; null once destroyed
    QObject context;                     // owns the connections to the model and the queued calls
    QMetaObject::Connection destroyed;   // the model's destroyed signal
    std::vector<QMetaObject::Connection> following;  // the model's change signals, while open
    std::uint64_t opened = 0;            // counts the opens: a signal or a read of an earlier one is stale
    std::vector<int> moved;              // after the last change: new record number by old index, 0 gone; empty: by position
    std::vector<QPersistentModelIndex> before;  // the rows before a move or a layout change, by old index
    int removedFirst = -1;               // first row of a removal under way, when the cursor's record is in it

    // While the data set reads the model, what the model announces is taken
    // up when the read is over, never inside it (a model's data() may emit).
    int reading = 0;                     // reads under way (host code in the model may nest them)
    bool fetching = false;               // rows announced now are the read's own fetch
    bool opening = false;                // the read is Open's
    int readRow = -1, readCol = -1;      // the cell being read: an announcement of it alone is answered by the read
    struct Range {
        bool any = false;
        int top = 0, left = 0, bottom = 0, right = 0;
        void add(int t, int l, int b, int r) {
            if (!any) {
                *this = {true, t, l, b, r};
                return;
            }
            top = std::min(top, t), left = std::min(left, l), bottom = std::max(bottom, b), right = std::max(right, r);
        }
    };
    Range pendingValues;                 // values announced changed during a read
    bool pendingRows = false;            // rows or columns announced changed during a read: all is read anew
    bool takeUpQueued = false;           // the rest of what is pending waits for the event loop
    std::optional<QString> complaint;    // a count of the model that cannot be right, raised once the change is done

    // The model was left without columns (QStandardItemModel::clear()): the
    // fields stay, with no records, until its columns are the fields' again.
    bool waiting = false;
    bool settleQueued = false;           // the check for other columns waits for the event loop

    QString describe() const {
        QString text = QString("model %1").arg(QString::fromLatin1(model->metaObject()->className()));
        if (!model->objectName().isEmpty()) text += QString(" '%1'").arg(model->objectName());
        return text;
    }
    void complain(const QString& text) {
        if (!complaint) complaint = self.errorPrefix() + describe() + " " + text;
    }

    // One read of the model: each call into it is checked afterwards, since
    // host code in the model may have closed the data set, bound it to
    // another model or opened it anew; the read then ends (ModelLeft) before
    // it writes anything.
    class Read {
    public:
        Read(Impl& d, bool whileOpen) : d_(d), model_(d.model), opened_(d.opened), whileOpen_(whileOpen) {
            ++d_.reading;
        }
        ~Read() { --d_.reading; }
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;

        // Counts as the model gives them; a negative one is taken as none, and complained of.
        int rowCount() { return count(model_->rowCount(), "rows"); }
        int columnCount() { return count(model_->columnCount(), "columns"); }
        QString header(int col) {
            QString name = model_->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
            check();
            if (name.isEmpty()) name = QString::number(col + 1);
            return name;
        }
        Variant value(int row, int col) {
            const QModelIndex index = model_->index(row, col);
            check();
            d_.readRow = row, d_.readCol = col;
            const QVariant v = model_->data(index, Qt::EditRole);
            d_.readRow = d_.readCol = -1;
            check();
            return toVariant(v);
        }
        // Every value, row by row.
        std::vector<Variant> values(int rows, int cols) {
            std::vector<Variant> all;
            all.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) all.push_back(value(r, c));
            return all;
        }
        // Fetches what a lazy model holds back; a model that keeps promising
        // more without giving any stops the loop.
        void fetchAll() {
            d_.fetching = true;
            struct Back {
                bool& f;
                ~Back() { f = false; }
            } back{d_.fetching};
            for (;;) {
                const bool more = model_->canFetchMore(QModelIndex());
                check();
                if (!more) return;
                const int before = rowCount();
                model_->fetchMore(QModelIndex());
                check();
                if (rowCount() <= before) return;
            }
        }
        // The field names the model's columns call for: the header texts made unique.
        std::vector<QString> names(int cols) {
            TUniqueNames unique;
            std::vector<QString> all;
            all.reserve(static_cast<std::size_t>(cols));
            for (int c = 0; c < cols; ++c) all.push_back(unique.Take(header(c)));
            return all;
        }
        void check() const {
            if (d_.model != model_ || d_.opened != opened_ || (whileOpen_ && !d_.self.Active())) throw ModelLeft{};
        }

    private:
        int count(int n, const char* what) {
            check();
            if (n >= 0) return n;
            d_.complain(QString("reports %1 %2").arg(n).arg(what));
            return 0;
        }
        Impl& d_;
        QAbstractItemModel* const model_;
        const std::uint64_t opened_;
        const bool whileOpen_;
    };

    // Reads the whole model into the store, whose columns are defined.
    void fill(TDataStore& store) {
        Read m(*this, true);
        m.fetchAll();
        const int rows = m.rowCount(), cols = store.ColumnCount();
        const int read = std::min(cols, m.columnCount());  // a model short of columns reads as nulls there
        const std::vector<Variant> values = m.values(rows, read);
        store.ClearRows();
        store.Reserve(rows);
        std::size_t i = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) store.AppendValue(c, c < read ? values[i++] : Variant::Null());
            store.EndRow();
        }
    }

    // The columns as the fields have them: same count, same names.
    bool sameColumns(const TDataStore& store) {
        Read m(*this, true);
        const int cols = m.columnCount();
        if (cols != store.ColumnCount()) return false;
        TUniqueNames unique;
        for (int c = 0; c < cols; ++c)
            if (unique.Take(m.header(c)) != store.FieldAt(c)->FieldName()) return false;
        return true;
    }
    bool noColumns() {
        Read m(*this, true);
        return m.columnCount() == 0;
    }

    void snapshotRows() {
        Read m(*this, true);
        before.clear();
        const int rows = m.rowCount();
        before.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            before.emplace_back(model->index(r, 0));
            m.check();
        }
    }
    void mapFromSnapshot() {
        moved.assign(before.size(), 0);
        for (std::size_t i = 0; i < before.size(); ++i)
            if (before[i].isValid() && !before[i].parent().isValid()) moved[i] = before[i].row() + 1;
        before.clear();
    }
};

namespace {
bool topLevel(const QModelIndex& parent) { return !parent.isValid(); }
}  // namespace

TModelDataSet::TModelDataSet(QString name) : TDataSet(std::move(name)), m_(std::make_unique<Impl>(*this)) {}

TModelDataSet::~TModelDataSet() {
    // Closed here, while the model connections still exist to be dropped.
    QObject::disconnect(m_->destroyed);
    try {
        Close();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

QAbstractItemModel* TModelDataSet::Model() const { return m_->model.data(); }

void TModelDataSet::SetModel(QAbstractItemModel* model) {
    if (model == m_->model) return;
    if (model) checkThread(model);
    Close();
    QObject::disconnect(m_->destroyed);
    m_->model = model;
    if (!model) return;
    m_->destroyed = QObject::connect(model, &QObject::destroyed, &m_->context, [this] {
        // The model is half gone (Model() is null already): nothing of it may be read now.
        try {
            Close();
        } catch (const std::exception& e) {
            ReportError(e);
        }
    });
}

void TModelDataSet::checkThread(const QAbstractItemModel* model) const {
    if (model->thread() != m_->context.thread())
        throw EDatabaseError(errorPrefix() + QString("The model %1 lives in another thread; a data set reads its "
                                                     "model in its own thread only")
                                                 .arg(QString::fromLatin1(model->metaObject()->className())));
}

int TModelDataSet::MovedRecNo(int OldRecNo) const {
    if (m_->moved.empty()) return TDataSet::MovedRecNo(OldRecNo);
    if (OldRecNo < 1 || OldRecNo > static_cast<int>(m_->moved.size())) return 0;
    return m_->moved[static_cast<std::size_t>(OldRecNo - 1)];
}

void TModelDataSet::InternalOpen() {
    if (!m_->model) throw EDatabaseError(errorPrefix() + "No model to read");
    // Host code in the model opening the data set from inside this very read.
    if (m_->opening) throw EDatabaseError(errorPrefix() + "Cannot open while the model is being read for opening");
    checkThread(m_->model);
    ++m_->opened;
    m_->pendingValues = {};
    m_->pendingRows = m_->waiting = false;
    m_->complaint.reset();
    int rows = 0, cols = 0;
    std::vector<Variant> values;
    std::vector<QString> names;
    // Connected first: what the model announces during the read is taken up after it.
    follow();
    auto unfollow = [this] {
        for (const QMetaObject::Connection& c : m_->following) QObject::disconnect(c);
        m_->following.clear();
    };
    try {
        m_->opening = true;
        struct Back {
            bool& b;
            ~Back() { b = false; }
        } back{m_->opening};
        Impl::Read m(*m_, false);
        m.fetchAll();
        rows = m.rowCount();
        cols = m.columnCount();
        values = m.values(rows, cols);
        names = m.names(cols);
    } catch (const ModelLeft&) {
        unfollow();
        throw EDatabaseError(errorPrefix() + "The model was replaced while it was being read");
    } catch (...) {
        unfollow();
        throw;
    }
    if (m_->complaint) {
        unfollow();
        const QString text = *m_->complaint;
        m_->complaint.reset();
        throw EDatabaseError(text);
    }
    std::vector<std::pair<QString, TFieldType>> defs;
    defs.reserve(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) defs.emplace_back(names[static_cast<std::size_t>(c)], typeOf(values, c, cols));
    TDataStore& s = store();
    s.DefineColumns(defs);
    s.Reserve(rows);
    std::size_t i = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) s.AppendValue(c, values[i++]);
        s.EndRow();
    }
    m_->moved.clear();
    // What the model announced while it was read waits until the data set is open.
    if (m_->pendingValues.any || m_->pendingRows) queueTakeUp();
}

void TModelDataSet::InternalClose() {
    for (const QMetaObject::Connection& c : m_->following) QObject::disconnect(c);
    m_->following.clear();
    m_->moved.clear();
    m_->before.clear();
    m_->pendingValues = {};
    m_->pendingRows = m_->waiting = false;
    store().ClearRows();
}

// Qt calls the handlers; what they, or a link's handler, raise cannot go back
// through Qt. A count the model reported that cannot be right is raised once
// the data set has taken up the change as well as it can.
template <typename F>
void TModelDataSet::guarded(F&& f) {
    try {
        f();
        takeUp();
        if (m_->complaint) {
            const QString text = *m_->complaint;
            m_->complaint.reset();
            throw EDatabaseError(text);
        }
    } catch (const ModelLeft&) {
        // A call into the model closed or rebound the data set: nothing is left to update.
        m_->complaint.reset();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

// Whether a signal of the model may be handled now: the data set is open on
// the model it connected to, in the same open, and the model is still there
// (a queued signal of a model deleted meanwhile carries indexes into freed
// memory) and in this thread. Only then may its indexes be looked at.
bool TModelDataSet::heard(std::uint64_t opened) {
    if (opened != m_->opened || !m_->model || !(Active() || m_->opening)) return false;
    if (m_->model->thread() == m_->context.thread()) return true;
    guarded([&] {
        const QString what = m_->describe();
        Close();
        throw EDatabaseError(errorPrefix() + QString("The %1 moved to another thread; the data set closed").arg(what));
    });
    return false;
}

// A change of rows or columns: while the data set reads the model it waits
// for the read to end; while the model has no columns it may end the wait.
template <typename F>
void TModelDataSet::structural(F&& f) {
    if (m_->reading) {
        if (!m_->fetching) m_->pendingRows = true;
        return;
    }
    guarded([&] {
        if (m_->waiting) return recheckColumns();
        f();
    });
}

void TModelDataSet::follow() {
    QAbstractItemModel* model = m_->model;
    QObject* ctx = &m_->context;
    auto& c = m_->following;
    const std::uint64_t opened = m_->opened;
    using M = QAbstractItemModel;
    c.push_back(QObject::connect(model, &M::dataChanged, ctx,
                                 [this, opened](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
                                     if (heard(opened)) announcedValues(tl, br, roles);
                                 }));
    c.push_back(QObject::connect(model, &M::rowsInserted, ctx, [this, opened](const QModelIndex& parent, int first, int last) {
        if (heard(opened) && topLevel(parent)) structural([&] { rowsInserted(first, last); });
    }));
    c.push_back(QObject::connect(model, &M::rowsAboutToBeRemoved, ctx, [this, opened](const QModelIndex& parent, int first, int last) {
        if (!heard(opened) || !topLevel(parent)) return;
        structural([&] {
            const int current = RecNo() - 1;
            m_->removedFirst = current >= first && current <= last ? first : -1;
            // An edit of a record that goes has nothing left to be written to.
            if (m_->removedFirst >= 0 && State() == dsEdit) Cancel();
        });
    }));
    c.push_back(QObject::connect(model, &M::rowsRemoved, ctx, [this, opened](const QModelIndex& parent, int first, int last) {
        if (heard(opened) && topLevel(parent)) structural([&] { rowsRemoved(first, last); });
    }));
    auto snapshot = [this] { structural([&] { m_->snapshotRows(); }); };
    auto remapped = [this] {
        structural([&] {
            if (m_->before.size() != static_cast<std::size_t>(RecordCount())) return reread();
            m_->mapFromSnapshot();
            rowsChanged(MovedRecNo(RecNo()));
        });
    };
    c.push_back(QObject::connect(model, &M::rowsAboutToBeMoved, ctx,
                                 [this, opened, snapshot](const QModelIndex& from, int, int, const QModelIndex& to, int) {
                                     if (heard(opened) && (topLevel(from) || topLevel(to))) snapshot();
                                 }));
    c.push_back(QObject::connect(model, &M::rowsMoved, ctx,
                                 [this, opened, remapped](const QModelIndex& from, int, int, const QModelIndex& to, int) {
                                     if (heard(opened) && (topLevel(from) || topLevel(to))) remapped();
                                 }));
    auto concernsTop = [](const QList<QPersistentModelIndex>& parents) {
        return parents.isEmpty() || parents.contains(QPersistentModelIndex());
    };
    c.push_back(QObject::connect(model, &M::layoutAboutToBeChanged, ctx,
                                 [this, opened, snapshot, concernsTop](const QList<QPersistentModelIndex>& parents) {
                                     if (heard(opened) && concernsTop(parents)) snapshot();
                                 }));
    c.push_back(QObject::connect(model, &M::layoutChanged, ctx,
                                 [this, opened, remapped, concernsTop](const QList<QPersistentModelIndex>& parents) {
                                     if (heard(opened) && concernsTop(parents)) remapped();
                                 }));
    c.push_back(QObject::connect(model, &M::modelReset, ctx, [this, opened] {
        if (heard(opened)) structural([&] { reread(); });
    }));
    // Columns of child rows are no fields.
    auto columns = [this, opened](const QModelIndex& parent) {
        if (heard(opened) && topLevel(parent)) structural([&] { columnsChanged(); });
    };
    c.push_back(QObject::connect(model, &M::columnsInserted, ctx, [columns](const QModelIndex& parent, int, int) { columns(parent); }));
    c.push_back(QObject::connect(model, &M::columnsRemoved, ctx, [columns](const QModelIndex& parent, int, int) { columns(parent); }));
    c.push_back(QObject::connect(model, &M::columnsMoved, ctx,
                                 [columns](const QModelIndex& from, int, int, const QModelIndex& to, int) {
                                     columns(topLevel(from) ? from : to);
                                 }));
    c.push_back(QObject::connect(model, &M::headerDataChanged, ctx, [this, opened](Qt::Orientation o, int, int) {
        if (heard(opened) && o == Qt::Horizontal) structural([&] {
            if (!m_->sameColumns(store())) columnsChanged();
        });
    }));
}

void TModelDataSet::announcedValues(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.model() != m_->model) return;
    if (!roles.isEmpty() && !roles.contains(Qt::EditRole) && !roles.contains(Qt::DisplayRole)) return;
    const int top = topLeft.row(), left = topLeft.column(), bottom = bottomRight.row(), right = bottomRight.column();
    if (m_->reading) {
        // Of the cell being read alone: what the read returns is the news.
        const bool readNow = top == m_->readRow && bottom == top && left == m_->readCol && right == left;
        if (!readNow && topLevel(topLeft.parent())) m_->pendingValues.add(top, left, bottom, right);
        return;
    }
    guarded([&] {
        if (!topLevel(topLeft.parent()) || m_->waiting) return;
        valuesChanged(top, left, bottom, right);
    });
}

void TModelDataSet::valuesChanged(int top, int left, int bottom, int right) {
    TDataStore& s = store();
    top = std::max(top, 0), left = std::max(left, 0);
    bottom = std::min(bottom, s.RowCount() - 1), right = std::min(right, s.ColumnCount() - 1);
    if (top > bottom || left > right) return;
    Impl::Read m(*m_, true);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            const Variant v = m.value(r, c);  // raises, before the write, when the data set closed meanwhile
            s.SetValue(r, c, v);
        }
    m_->moved.clear();
    RecordsChanged();
}

void TModelDataSet::rowsInserted(int first, int last) {
    const int old = RecordCount();
    int now;
    {
        Impl::Read m(*m_, true);
        now = m.rowCount();
    }
    const std::int64_t count = std::int64_t{last} - first + 1;
    if (first < 0 || count < 1 || first > old || count > now) {
        m_->complain(QString("announced rows %1 to %2 inserted into %3 rows, and has %4").arg(first).arg(last).arg(old).arg(now));
        return reread();
    }
    if (old + count != now) return reread();  // another change came between: no record keeps its place for sure
    m_->moved.resize(static_cast<std::size_t>(old));
    for (int i = 0; i < old; ++i)
        m_->moved[static_cast<std::size_t>(i)] = i < first ? i + 1 : i + 1 + static_cast<int>(count);
    rowsChanged(MovedRecNo(RecNo()));
}

void TModelDataSet::rowsRemoved(int first, int last) {
    const int old = RecordCount();
    int now;
    {
        Impl::Read m(*m_, true);
        now = m.rowCount();
    }
    const std::int64_t count = std::int64_t{last} - first + 1;
    const int removedFirst = m_->removedFirst;
    m_->removedFirst = -1;
    if (first < 0 || count < 1 || last >= old) {
        m_->complain(QString("announced rows %1 to %2 removed from %3 rows, and has %4").arg(first).arg(last).arg(old).arg(now));
        return reread();
    }
    if (old - count != now) return reread();
    m_->moved.resize(static_cast<std::size_t>(old));
    for (int i = 0; i < old; ++i)
        m_->moved[static_cast<std::size_t>(i)] = i < first ? i + 1 : (i > last ? i + 1 - static_cast<int>(count) : 0);
    // The record that went is followed by the one now at its place.
    rowsChanged(removedFirst >= 0 ? removedFirst + 1 : MovedRecNo(RecNo()));
}

void TModelDataSet::rowsChanged(int currentRecNo) {
    m_->fill(store());
    RecordsChanged(currentRecNo);
}

void TModelDataSet::reread() {
    // A reset keeps no record's identity: each is taken to be the one now at its place.
    if (!m_->sameColumns(store())) return columnsChanged();
    m_->moved.clear();
    if (State() == dsEdit) Cancel();
    rowsChanged(0);
}

void TModelDataSet::columnsChanged() {
    if (m_->noColumns()) return waitForColumns();
    if (m_->waiting) return recheckColumns();
    Close();
    Open();
}

void TModelDataSet::waitForColumns() {
    if (m_->waiting) return;
    if (State() == dsEdit) Cancel();
    m_->waiting = true;
    m_->moved.clear();
    store().ClearRows();
    RecordsChanged(0);
}

// While waiting: the fields' columns back resume the following; other
// columns are settled when control returns to the event loop, so that a
// refill made by several calls (columns, then headers, then rows) ends first.
void TModelDataSet::recheckColumns() {
    if (m_->sameColumns(store())) {
        m_->waiting = false;
        m_->moved.clear();
        rowsChanged(0);
        return;
    }
    if (m_->settleQueued || m_->noColumns()) return;
    m_->settleQueued = true;
    const std::uint64_t opened = m_->opened;
    QMetaObject::invokeMethod(
        &m_->context,
        [this, opened] {
            m_->settleQueued = false;
            if (!heard(opened) || !m_->waiting) return;
            guarded([&] {
                if (m_->sameColumns(store()) || m_->noColumns()) return recheckColumns();
                Close();
                Open();
            });
        },
        Qt::QueuedConnection);
}

// What was announced during a read, now that it is over. A model that
// announces a change on every read would keep this going: after a few
// rounds the rest waits for the event loop, as a view's repaints would.
void TModelDataSet::takeUp() {
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds && Active() && !m_->reading; ++round) {
        if (m_->pendingRows) {
            m_->pendingRows = false;
            m_->pendingValues = {};
            m_->waiting ? recheckColumns() : reread();
        } else if (m_->pendingValues.any) {
            const Impl::Range r = m_->pendingValues;
            m_->pendingValues = {};
            if (!m_->waiting) valuesChanged(r.top, r.left, r.bottom, r.right);
        } else {
            return;
        }
    }
    if (m_->pendingRows || m_->pendingValues.any) queueTakeUp();
}

void TModelDataSet::queueTakeUp() {
    if (m_->takeUpQueued) return;
    m_->takeUpQueued = true;
    const std::uint64_t opened = m_->opened;
    QMetaObject::invokeMethod(
        &m_->context,
        [this, opened] {
            m_->takeUpQueued = false;
            if (heard(opened)) guarded([] {});
        },
        Qt::QueuedConnection);
}
