/*
 * Reads and writes for one field of a data set, plus rules for naming columns without clashes.
 * Each read goes to the owning data set by the field's index: currentValue or currentText for the
 * current record, recordValue or recordText for a given record. A write is accepted only in dsEdit
 * state. The value is converted to the field's type and then passed to setEditValue.
 * UniqueColumnName and TUniqueNames compare names case-folded and add a suffix _1, _2 and so on
 * until the name is free.
 */
#include <Quadrix/data/Field.h>

#include <Quadrix/data/DataSet.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/core/StringList.h>

#include <algorithm>
#include <cmath>
#include <limits>

TField::TField(TDataSet* dataSet, int index, QString name, TFieldType type)
    : dataSet_(dataSet), index_(index), name_(std::move(name)), type_(type) {}

// Built on AsVariant, so a field reads as null exactly when the data set's current value is Null.
bool TField::IsNull() const { return VarIsNull(AsVariant()); }

Variant TField::AsVariant() const {
    return dataSet_->currentValue(index_);
}

QString TField::AsString() const {
    return dataSet_->currentText(index_);
}

Variant TField::ValueAt(int RecNo) const { return dataSet_->recordValue(RecNo, index_); }

QString TField::TextAt(int RecNo) const { return dataSet_->recordText(RecNo, index_); }

// Null and Unassigned read as 0, text is parsed with StrToInt, and a boolean reads as 1 or 0. Any
// other kind goes through Variant::AsInteger and must fit an int: 3000000000 exceeds 2147483647
// and raises EConvertError.
int TField::AsInteger() const {
    const Variant v = AsVariant();
    switch (v.VarType()) {
    case TVarType::Null:
    case TVarType::Unassigned: return 0;
    case TVarType::String: return StrToInt(v.AsString());
    case TVarType::Boolean: return v.AsBoolean() ? 1 : 0;
    case TVarType::Integer:
    case TVarType::Float:
    case TVarType::DateTime:
    case TVarType::Array: break;
    }
    const std::int64_t i = v.AsInteger();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        throw EConvertError(QString("'%1' is not a valid integer value").arg(v.AsString()));
    return static_cast<int>(i);
}

void TField::SetAsVariant(const Variant& value) {
    // The state is checked before any conversion, so outside edit mode even a Null write throws.
    if (dataSet_->State() != dsEdit) throw EDatabaseError(dataSet_->errorPrefix() + "Dataset not in edit mode");
    Variant stored;
    if (value.VarType() == TVarType::Null || value.VarType() == TVarType::Unassigned) {
        stored = Variant::Null();
    } else {
        switch (type_) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint:
            // Integer fields parse text with StrToInt rather than relying on Variant::AsInteger.
            stored = value.VarType() == TVarType::String ? Variant(StrToInt(value.AsString())) : Variant(value.AsInteger());
            break;
        case ftFloat:
        case ftCurrency:
        case ftBCD: stored = Variant(value.AsFloat()); break;
        case ftBoolean: stored = Variant(value.AsBoolean()); break;
        case ftDate:
        case ftTime:
        case ftDateTime: stored = Variant(value.AsDateTime()); break;
        case ftUnknown:
        case ftString: stored = Variant(value.AsString()); break;
        }
    }
    dataSet_->setEditValue(index_, stored);
}

void TField::SetAsString(const QString& value) {
    // Empty text on a non-string field means Null, so clearing a numeric cell never reaches a
    // parse. An ftString field stores "" as it is.
    if (value.isEmpty() && type_ != ftString) {
        SetAsVariant(Variant::Null());
        return;
    }
    if (type_ == ftFloat || type_ == ftCurrency || type_ == ftBCD) {
        bool ok = false;
        const double d = value.trimmed().toDouble(&ok);
        if (!ok) throw EConvertError(QString("'%1' is not a valid floating point value").arg(value));
        SetAsVariant(Variant(d));
        return;
    }
    SetAsVariant(Variant(value));
}

QString UniqueColumnName(const std::vector<std::pair<QString, TFieldType>>& defs, const QString& name) {
    QSet<QString> taken;
    for (const auto& d : defs) taken.insert(d.first.toCaseFolded());
    QString unique = name;
    // For example, if defs hold "CustNo" and "custno_1", then "CUSTNO" yields "CUSTNO_2". The
    // suffix keeps the given name's case.
    for (int n = 1; taken.contains(unique.toCaseFolded()); ++n) unique = QString("%1_%2").arg(name).arg(n);
    return unique;
}

QString TUniqueNames::Take(const QString& name) {
    const QString folded = name.toCaseFolded();
    if (!taken_.contains(folded)) {
        taken_.insert(folded);
        return name;
    }
    // Names are only ever added: a suffix found taken stays taken, so the
    // search for this name goes on where its last one ended.
    int& n = next_[folded];
    // The loop starts at the saved suffix, or at 1 on the first clash. After a success n is one
    // past the name handed out: Take("A") three times gives "A", "A_1" and then "A_2".
    for (n = std::max(n, 1);; ++n) {
        const QString candidate = QString("%1_%2").arg(name).arg(n);
        const QString key = candidate.toCaseFolded();
        if (!taken_.contains(key)) {
            taken_.insert(key);
            ++n;
            return candidate;
        }
    }
}
