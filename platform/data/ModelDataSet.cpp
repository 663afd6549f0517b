#include <Quadrix/data/ModelDataSet.h>

#include <Quadrix/core/ErrorHook.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/data/DataStore.h>

#include <QAbstractItemModel>
#include <QDate>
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
    default: return ftString;
    }
}

QString uniqueName(const std::vector<std::pair<QString, TFieldType>>& defs, const QString& name) {
    QString unique = name;
    for (int n = 1;; ++n) {
        bool taken = false;
        for (const auto& d : defs) taken = taken || d.first.compare(unique, Qt::CaseInsensitive) == 0;
        if (!taken) return unique;
        unique = QString("%1_%2").arg(name).arg(n);
    }
}

}  // namespace

struct TModelDataSet::Impl {
    QPointer<QAbstractItemModel> model;  // not owned; null once destroyed
    QObject context;                     // owns the connections to the model
    QMetaObject::Connection destroyed;   // the model's destroyed signal

    // Fetches what a lazy model holds back; a model that keeps promising more
    // without giving any stops the loop.
    void fetchAll() {
        while (model->canFetchMore(QModelIndex())) {
            const int before = model->rowCount();
            model->fetchMore(QModelIndex());
            if (model->rowCount() <= before) break;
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
};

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

void TModelDataSet::InternalOpen() {
    QAbstractItemModel* model = m_->model;
    if (!model) throw EDatabaseError(errorPrefix() + "No model to read");
    m_->fetchAll();
    const int rows = model->rowCount(), cols = model->columnCount();
    const std::vector<Variant> values = m_->readValues(rows, cols);
    std::vector<std::pair<QString, TFieldType>> defs;
    for (int c = 0; c < cols; ++c) {
        QString name = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
        if (name.isEmpty()) name = QString::number(c + 1);
        defs.emplace_back(uniqueName(defs, name), typeOf(values, c, cols));
    }
    Store& s = store();
    s.DefineColumns(defs);
    s.Reserve(rows);
    std::size_t i = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) s.AppendValue(c, values[i++]);
        s.EndRow();
    }
}

void TModelDataSet::InternalClose() { store().ClearRows(); }
