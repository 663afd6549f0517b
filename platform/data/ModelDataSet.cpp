#include <Quadrix/data/ModelDataSet.h>

#include <Quadrix/core/ErrorHook.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/data/DataStore.h>

#include <QAbstractItemModel>
#include <QDate>
#include <QPersistentModelIndex>
#include <QPointer>
#include <limits>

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

}  // namespace

struct TModelDataSet::Impl {
    // What the data set is doing with its model; signals that arrive while it
    // reads are its own reading's (a lazy model announcing what it fetched).
    enum class Mode { Idle, Reading };

    QPointer<QAbstractItemModel> model;  // not owned; null once destroyed
    QObject context;                     // owns the connections to the model
    QMetaObject::Connection destroyed;   // the model's destroyed signal
    std::vector<QMetaObject::Connection> following;  // the model's change signals, while open
    Mode mode = Mode::Idle;
    std::vector<int> moved;              // after the last change: new record number by old index, 0 gone; empty: by position
    std::vector<QPersistentModelIndex> before;  // the rows before a move or a layout change, by old index
    int removedFirst = -1;               // first row of a removal under way, when the cursor's record is in it

    // Fetches what a lazy model holds back; a model that keeps promising more
    // without giving any stops the loop.
    void fetchAll() {
        while (model->canFetchMore(QModelIndex())) {
            const int had = model->rowCount();
            model->fetchMore(QModelIndex());
            if (model->rowCount() <= had) break;
        }
    }

    // Every value of the model, row by row.
    std::vector<Variant> readValues(int rows, int cols) const {
        std::vector<Variant> values;
        values.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) values.push_back(toVariant(model->data(model->index(r, c), Qt::EditRole)));
        return values;
    }

    // The field definitions the model's columns call for.
    std::vector<std::pair<QString, TFieldType>> definitions(const std::vector<Variant>& values, int cols) const {
        std::vector<std::pair<QString, TFieldType>> defs;
        for (int c = 0; c < cols; ++c) {
            QString name = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
            if (name.isEmpty()) name = QString::number(c + 1);
            defs.emplace_back(UniqueColumnName(defs, name), typeOf(values, c, cols));
        }
        return defs;
    }

    // Reads the whole model into the store, whose columns are defined.
    void fill(TDataStore& store) {
        mode = Mode::Reading;
        struct Back {
            Mode& m;
            ~Back() { m = Mode::Idle; }
        } back{mode};
        fetchAll();
        const int rows = model->rowCount(), cols = store.ColumnCount();
        const std::vector<Variant> values = readValues(rows, cols);
        store.ClearRows();
        store.Reserve(rows);
        std::size_t i = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) store.AppendValue(c, values[i++]);
            store.EndRow();
        }
    }

    // The columns as the fields have them: same count, same names.
    bool sameColumns(const TDataStore& store) const {
        if (model->columnCount() != store.ColumnCount()) return false;
        std::vector<std::pair<QString, TFieldType>> defs;
        for (int c = 0; c < store.ColumnCount(); ++c) {
            QString name = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
            if (name.isEmpty()) name = QString::number(c + 1);
            defs.emplace_back(UniqueColumnName(defs, name), ftString);
            if (defs.back().first != store.FieldAt(c)->FieldName()) return false;
        }
        return true;
    }

    void snapshotRows() {
        before.clear();
        const int rows = model->rowCount();
        before.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) before.emplace_back(model->index(r, 0));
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

TModelDataSet::TModelDataSet(QString name) : TDataSet(std::move(name)), m_(std::make_unique<Impl>()) {}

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

int TModelDataSet::MovedRecNo(int OldRecNo) const {
    if (m_->moved.empty()) return TDataSet::MovedRecNo(OldRecNo);
    if (OldRecNo < 1 || OldRecNo > static_cast<int>(m_->moved.size())) return 0;
    return m_->moved[static_cast<std::size_t>(OldRecNo - 1)];
}

void TModelDataSet::InternalOpen() {
    QAbstractItemModel* model = m_->model;
    if (!model) throw EDatabaseError(errorPrefix() + "No model to read");
    m_->fetchAll();
    const int rows = model->rowCount(), cols = model->columnCount();
    const std::vector<Variant> values = m_->readValues(rows, cols);
    TDataStore& s = store();
    s.DefineColumns(m_->definitions(values, cols));
    s.Reserve(rows);
    std::size_t i = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) s.AppendValue(c, values[i++]);
        s.EndRow();
    }
    m_->moved.clear();
    follow();
}

void TModelDataSet::InternalClose() {
    for (const QMetaObject::Connection& c : m_->following) QObject::disconnect(c);
    m_->following.clear();
    m_->moved.clear();
    m_->before.clear();
    store().ClearRows();
}

// Qt calls these; what a link's handler raises cannot go back through Qt.
template <typename F>
void TModelDataSet::guarded(F&& f) {
    if (m_->mode != Impl::Mode::Idle || !Active()) return;
    try {
        f();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

void TModelDataSet::follow() {
    QAbstractItemModel* model = m_->model;
    QObject* ctx = &m_->context;
    auto& c = m_->following;
    using M = QAbstractItemModel;
    c.push_back(QObject::connect(model, &M::dataChanged, ctx,
                                 [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
                                     guarded([&] { valuesChanged(tl, br, roles); });
                                 }));
    c.push_back(QObject::connect(model, &M::rowsInserted, ctx, [this](const QModelIndex& parent, int first, int last) {
        guarded([&] {
            if (!topLevel(parent)) return;
            const int count = last - first + 1, old = RecordCount();
            m_->moved.resize(static_cast<std::size_t>(old));
            for (int i = 0; i < old; ++i) m_->moved[static_cast<std::size_t>(i)] = i < first ? i + 1 : i + 1 + count;
            rowsChanged(MovedRecNo(RecNo()));
        });
    }));
    c.push_back(QObject::connect(model, &M::rowsAboutToBeRemoved, ctx, [this](const QModelIndex& parent, int first, int last) {
        guarded([&] {
            if (!topLevel(parent)) return;
            const int current = RecNo() - 1;
            m_->removedFirst = current >= first && current <= last ? first : -1;
            // An edit of a record that goes has nothing left to be written to.
            if (m_->removedFirst >= 0 && State() == dsEdit) Cancel();
        });
    }));
    c.push_back(QObject::connect(model, &M::rowsRemoved, ctx, [this](const QModelIndex& parent, int first, int last) {
        guarded([&] {
            if (!topLevel(parent)) return;
            const int count = last - first + 1, old = RecordCount();
            m_->moved.resize(static_cast<std::size_t>(old));
            for (int i = 0; i < old; ++i)
                m_->moved[static_cast<std::size_t>(i)] = i < first ? i + 1 : (i > last ? i + 1 - count : 0);
            // The record that went is followed by the one now at its place.
            const int current = m_->removedFirst >= 0 ? m_->removedFirst + 1 : MovedRecNo(RecNo());
            m_->removedFirst = -1;
            rowsChanged(current);
        });
    }));
    auto snapshot = [this] { guarded([&] { m_->snapshotRows(); }); };
    auto remapped = [this] {
        guarded([&] {
            if (m_->before.size() != static_cast<std::size_t>(RecordCount())) return reread();
            m_->mapFromSnapshot();
            rowsChanged(MovedRecNo(RecNo()));
        });
    };
    c.push_back(QObject::connect(model, &M::rowsAboutToBeMoved, ctx,
                                 [snapshot](const QModelIndex& from, int, int, const QModelIndex& to, int) {
                                     if (topLevel(from) || topLevel(to)) snapshot();
                                 }));
    c.push_back(QObject::connect(model, &M::rowsMoved, ctx,
                                 [remapped](const QModelIndex& from, int, int, const QModelIndex& to, int) {
                                     if (topLevel(from) || topLevel(to)) remapped();
                                 }));
    auto concernsTop = [](const QList<QPersistentModelIndex>& parents) {
        return parents.isEmpty() || parents.contains(QPersistentModelIndex());
    };
    c.push_back(QObject::connect(model, &M::layoutAboutToBeChanged, ctx,
                                 [snapshot, concernsTop](const QList<QPersistentModelIndex>& parents) {
                                     if (concernsTop(parents)) snapshot();
                                 }));
    c.push_back(QObject::connect(model, &M::layoutChanged, ctx,
                                 [remapped, concernsTop](const QList<QPersistentModelIndex>& parents) {
                                     if (concernsTop(parents)) remapped();
                                 }));
    c.push_back(QObject::connect(model, &M::modelReset, ctx, [this] { guarded([&] { reread(); }); }));
    auto columnsChanged = [this] { guarded([&] { reopen(); }); };
    c.push_back(QObject::connect(model, &M::columnsInserted, ctx, columnsChanged));
    c.push_back(QObject::connect(model, &M::columnsRemoved, ctx, columnsChanged));
    c.push_back(QObject::connect(model, &M::columnsMoved, ctx, columnsChanged));
    c.push_back(QObject::connect(model, &M::headerDataChanged, ctx, [this](Qt::Orientation o, int, int) {
        guarded([&] {
            if (o == Qt::Horizontal && !m_->sameColumns(store())) reopen();
        });
    }));
}

void TModelDataSet::valuesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    if (!topLevel(topLeft.parent()) || !topLeft.isValid() || !bottomRight.isValid()) return;
    if (!roles.isEmpty() && !roles.contains(Qt::EditRole) && !roles.contains(Qt::DisplayRole)) return;
    TDataStore& s = store();
    const int lastRow = std::min(bottomRight.row(), s.RowCount() - 1);
    const int lastCol = std::min(bottomRight.column(), s.ColumnCount() - 1);
    QAbstractItemModel* model = m_->model;
    for (int r = topLeft.row(); r <= lastRow; ++r)
        for (int c = topLeft.column(); c <= lastCol; ++c)
            s.SetValue(r, c, toVariant(model->data(model->index(r, c), Qt::EditRole)));
    m_->moved.clear();
    RecordsChanged();
}

void TModelDataSet::rowsChanged(int currentRecNo) {
    m_->fill(store());
    RecordsChanged(currentRecNo);
}

void TModelDataSet::reread() {
    // A reset keeps no record's identity: each is taken to be the one now at its place.
    if (!m_->sameColumns(store())) return reopen();
    m_->moved.clear();
    if (State() == dsEdit) Cancel();
    rowsChanged(0);
}

void TModelDataSet::reopen() {
    Close();
    Open();
}
