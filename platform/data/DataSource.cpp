#include <Quadrix/data/DataSource.h>

#include <Quadrix/core/ErrorHook.h>
#include <Quadrix/data/DataSet.h>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace {

template <typename T>
void eraseValue(std::vector<T*>& v, T* value) {
    v.erase(std::remove(v.begin(), v.end(), value), v.end());
}
template <typename T>
bool containsValue(const std::vector<T*>& v, T* value) {
    return std::find(v.begin(), v.end(), value) != v.end();
}

// The re-entrancy rule of every notification round, written once (see the
// header). A round walks a snapshot taken when it starts and calls an entry
// only when stillBound confirms it at its turn; stillBound compares pointers
// before it dereferences anything, so an entry a handler destroyed is never
// touched. Every call has its turn; the first exception waits for Finish.
class NotifyRound {
public:
    template <typename Entry, typename StillBound, typename Call>
    void Each(std::vector<Entry> snapshot, StillBound stillBound, Call call) {  // a copy, by design
        for (const Entry& e : snapshot)
            if (stillBound(e)) Run([&] { call(e); });
    }
    template <typename F>
    void Run(F&& f) {
        try {
            f();
        } catch (...) {
            if (!first_) first_ = std::current_exception();
        }
    }
    void Finish() const {
        if (first_) std::rethrow_exception(first_);
    }

private:
    std::exception_ptr first_;  // the first exception a call raised
};

// The handler may reassign or clear itself while it runs.
void fire(const TNotifyEvent& event, TObject* sender) {
    if (!event) return;
    const TNotifyEvent call = event;
    call(sender);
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
    // A handler may have pointed this source elsewhere meanwhile; it goes all the same.
    if (dataSet_) dataSet_->unbindSource(this);
    dataSet_ = nullptr;
    for (TFieldDataLink* link : links_) link->sourceGone();
    links_.clear();
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    TDataSet* const old = dataSet_;
    NotifyRound round;
    round.Each(
        links_, [&](TFieldDataLink* l) { return dataSet_ == old && containsValue(links_, l); },
        [](TFieldDataLink* l) { l->setActive(false); });
    if (dataSet_ == old) {  // else a handler pointed this source elsewhere, and that stands
        if (old) old->unbindSource(this);
        dataSet_ = dataSet;
        if (dataSet_) dataSet_->bindSource(this);
        round.Each(
            links_, [&](TFieldDataLink* l) { return dataSet_ == dataSet && containsValue(links_, l); },
            [](TFieldDataLink* l) { l->dataEvent(TLinkEvent::ActiveChange); });
    }
    round.Finish();
}

void TDataSource::notifyLinks(const std::vector<TDataSource*>& sources, TLinkEvent event) {
    struct Binding {
        TDataSource* source;
        TFieldDataLink* link;
    };
    // A lone link needs no snapshot and no round: its call is the first,
    // and its exception the only one. A grid moves a cursor, and so
    // notifies, for every cell it draws, mostly to its own link alone.
    if (sources.size() == 1 && sources[0]->links_.size() == 1) {
        sources[0]->links_[0]->dataEvent(event);
        return;
    }
    // The snapshot, on the stack for the usual few links.
    constexpr std::size_t kInline = 8;
    std::array<Binding, kInline> inlineSnapshot;  // filled below, up to count
    std::vector<Binding> heapSnapshot;
    std::size_t count = 0;
    for (TDataSource* s : sources) count += s->links_.size();
    Binding* snapshot = inlineSnapshot.data();
    if (count > kInline) {
        heapSnapshot.resize(count);
        snapshot = heapSnapshot.data();
    }
    std::size_t n = 0;
    for (TDataSource* s : sources)
        for (TFieldDataLink* l : s->links_) snapshot[n++] = {s, l};
    NotifyRound round;
    for (std::size_t i = 0; i < n; ++i) {
        const Binding& b = snapshot[i];
        // Before the first call nothing can have unbound anything.
        if (i == 0 || (containsValue(sources, b.source) && containsValue(b.source->links_, b.link)))
            round.Run([&] { b.link->dataEvent(event); });
    }
    round.Finish();
}

void TDataSource::attach(TFieldDataLink* link) { links_.push_back(link); }
void TDataSource::detach(TFieldDataLink* link) { eraseValue(links_, link); }

// ---------------------------------------------------------------- TFieldDataLink

TFieldDataLink::TFieldDataLink() = default;

TFieldDataLink::~TFieldDataLink() {
    if (source_) source_->detach(this);
}

bool TFieldDataLink::boundAndOpen() const {
    const TDataSet* ds = DataSet();
    return ds && ds->Active();
}

void TFieldDataLink::sourceGone() {
    // Normally the link left already; after a misbehaving handler it must not stay active alone.
    source_ = nullptr;
    active_ = false;
    field_ = nullptr;
}

void TFieldDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) return;
    TDataSource* const old = source_;
    NotifyRound round;
    round.Run([&] { setActive(false); });
    if (source_ == old) {  // else a handler rebound this link, or destroyed the old source: that stands
        if (old) old->detach(this);
        source_ = source;
        if (source_) source_->attach(this);
        round.Run([&] { dataEvent(TLinkEvent::ActiveChange); });
    }
    round.Finish();
}

void TFieldDataLink::SetFieldName(const QString& name) {
    if (name == fieldName_) return;
    fieldName_ = name;
    if (!active_) return;
    TField* const before = field_;
    field_ = nullptr;
    if (!fieldName_.isEmpty()) field_ = DataSet()->FieldByName(fieldName_);
    if (field_ != before) fire(OnDataChange, this);
}

void TFieldDataLink::dataEvent(TLinkEvent event) {
    switch (event) {
    case TLinkEvent::ActiveChange: setActive(boundAndOpen()); return;
    case TLinkEvent::DataChange: fire(OnDataChange, this); return;
    case TLinkEvent::EditingChange: fire(OnEditingChange, this); return;
    case TLinkEvent::UpdateData: fire(OnUpdateData, this); return;
    case TLinkEvent::RecordsChange: fire(OnRecordsChange ? OnRecordsChange : OnDataChange, this); return;
    }
}

void TFieldDataLink::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    field_ = nullptr;
    if (active) {
        if (!fieldName_.isEmpty()) {
            field_ = DataSet()->FieldByName(fieldName_);
            fire(OnDataChange, this);
        }
        fire(OnActiveChange, this);
    } else {
        fire(OnActiveChange, this);
        if (!fieldName_.isEmpty()) fire(OnDataChange, this);
    }
}
