#include <Quadrix/data/DataSource.h>

#include <Quadrix/core/ErrorHook.h>
#include <Quadrix/data/DataSet.h>

#include <algorithm>

namespace {
template <typename T>
void eraseValue(std::vector<T*>& v, T* value) {
    v.erase(std::remove(v.begin(), v.end(), value), v.end());
}
template <typename T>
bool containsValue(const std::vector<T*>& v, T* value) {
    return std::find(v.begin(), v.end(), value) != v.end();
}
}  // namespace

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }

TDataSource::~TDataSource() {
    try {
        SetDataSet(nullptr);
    } catch (const std::exception& e) {
        // A destructor cannot pass it on; a link's handler failed while its source went.
        ReportError(e);
    }
    const std::vector<TFieldDataLink*> links = links_;
    for (TFieldDataLink* link : links) link->source_ = nullptr;
    links_.clear();
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) eraseValue(dataSet_->boundSources(), this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->boundSources().push_back(this);
    const bool open = dataSet_ && dataSet_->Active();
    // The links hear the change one by one; a handler may unbind any of them.
    const std::vector<TFieldDataLink*> snapshot = links_;
    std::exception_ptr first;
    for (TFieldDataLink* link : snapshot) {
        if (!containsValue(links_, link)) continue;
        try {
            if (link->active_) link->setActive(false);
            if (open && dataSet_ && dataSet_->Active() && link->source_ == this) link->setActive(true);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

// ---------------------------------------------------------------- TFieldDataLink

TFieldDataLink::TFieldDataLink() = default;

TFieldDataLink::~TFieldDataLink() {
    if (source_) eraseValue(source_->links_, this);
}

TDataSet* TFieldDataLink::DataSet() const { return source_ ? source_->dataSet_ : nullptr; }

bool TFieldDataLink::Active() const {
    const TDataSet* ds = DataSet();
    return ds && ds->Active();
}

void TFieldDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) return;
    TDataSet* const before = DataSet();
    if (source_) eraseValue(source_->links_, this);
    source_ = source;
    if (source_) source_->links_.push_back(this);
    if (active_ && (DataSet() != before || !Active())) setActive(false);
    if (!active_ && Active()) setActive(true);
}

void TFieldDataLink::SetFieldName(const QString& name) {
    if (name == fieldName_) return;
    fieldName_ = name;
    if (!active_) return;
    TField* const before = field_;
    field_ = nullptr;
    if (!fieldName_.isEmpty()) field_ = DataSet()->FieldByName(fieldName_);
    if (field_ != before && OnDataChange) OnDataChange(this);
}

void TFieldDataLink::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active) {
        field_ = nullptr;
        if (!fieldName_.isEmpty()) {
            field_ = DataSet()->FieldByName(fieldName_);
            if (OnDataChange) OnDataChange(this);
        }
        if (OnActiveChange) OnActiveChange(this);
    } else {
        field_ = nullptr;
        if (OnActiveChange) OnActiveChange(this);
        if (!fieldName_.isEmpty() && OnDataChange) OnDataChange(this);
    }
}
