#pragma once
/// @file
/// The link between data sets and the controls that show them.
///
/// Bindings form a chain: a data set knows the data sources bound to it, and a
/// data source alone holds its links. Notifications are synchronous and arrive
/// from inside the data-set operation that caused them. Destroying a data set
/// or a data source unbinds everything that refers to it first, so no link is
/// left with a dangling pointer.

#include <Quadrix/Export.h>
#include <Quadrix/core/Classes.h>

#include <QString>
#include <vector>

class TDataSet;
class TField;
class TFieldDataLink;

/// What a data set tells the links of its sources; each link turns it into
/// its events (see the order below).
enum class TLinkEvent {
    ActiveChange,   ///< opened or closed: each link compares with what it last announced
    DataChange,     ///< moved to another record, or the records or the current one changed
    EditingChange,  ///< entered or left the edit state
    UpdateData,     ///< about to write the edit buffer back
    RecordsChange,  ///< the owner added, removed, reordered or changed records: no cursor move
};

/// Binds links (a grid's axes) to a data set and passes its events on to
/// them, in the order the file's description gives.
class QUADRIX_DATA_EXPORT TDataSource : public TObject {
public:
    /// A source over dataSet (none when null).
    explicit TDataSource(TDataSet* dataSet = nullptr);
    ~TDataSource() override;  ///< detaches every link (an active link sees its active state change)
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    ///@{
    /// The data set the source passes on. Every active link leaves the old
    /// data set (still referring to it), then every link joins the new one,
    /// as if the one closed and the other opened.
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    ///@}

private:
    friend class TDataSet;        ///< binds to it, notifies through it, forgets it when destroyed
    friend class TFieldDataLink;  ///< registers itself

    /// The event to every link of every source in `sources`, which is the
    /// data set's own list, consulted afresh at each link's turn.
    static void notifyLinks(const std::vector<TDataSource*>& sources, TLinkEvent event);
    void attach(TFieldDataLink* link);
    void detach(TFieldDataLink* link);

    TDataSet* dataSet_ = nullptr;            ///< not owned
    std::vector<TFieldDataLink*> links_;     ///< not owned; each link unregisters itself
};

/// Order of notifications, as the original data layer:
///   open:   a link with a field name looks the field up (unknown: "Field '%s'
///           not found" out of Open; the data set stays open), gets OnDataChange,
///           then OnActiveChange
///   close:  OnActiveChange; a link with a field name also OnDataChange
///   move, data change (First, Next, RecNo write that moves, Locate hit, Post, Cancel): OnDataChange
///   records changed (added, removed, reordered or their values changed while
///           open, by the data set's owner, not by a cursor operation):
///           OnRecordsChange, once per change, after the records are as they
///           now are; it is no cursor move, even when the cursor's record number
///           changed with it. The cursor stays on its record where that still
///           exists, else on the record now at its place, within the records;
///           TDataSet::MovedRecNo tells where any other record went. A link
///           without an OnRecordsChange handler hears OnDataChange instead.
///   Edit, Post, Cancel: OnEditingChange; Post: OnUpdateData before the write
///   source attached or detached while its data set is open: as open or close
///   source replaced (the link's, or the source's data set), the old one open:
///           first as close, while the link still refers to the old data set;
///           then, when the new one is open, as open; a second source over the
///           same data set counts as a replacement too
///
/// The rule for every round of notifications: the links bound when it starts
/// hear it in binding order, each only if it is still bound when its turn
/// comes (a handler may bind, unbind or destroy other links and sources). A
/// raising handler does not keep the later links from hearing it; the first
/// exception is raised when all have. A handler that rebinds the link it was
/// told about, or points the source elsewhere, while the link leaves its data
/// set has the last word: the replacement that was under way stops there.
class QUADRIX_DATA_EXPORT TFieldDataLink : public TObject {
public:
    TFieldDataLink();
    ~TFieldDataLink() override;
    TFieldDataLink(const TFieldDataLink&) = delete;
    TFieldDataLink& operator=(const TFieldDataLink&) = delete;

    ///@{
    /// The source the link listens to; a new one leaves the old (an active
    /// link hears its active state change) and joins the new.
    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    ///@}
    /// nullptr, without error, while there is no source or the source has no data set.
    TDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
    /// The state last announced: inside OnActiveChange already the new one.
    /// Outside the announcements it equals "the data set is bound and open".
    bool Active() const { return active_; }

    ///@{
    /// The field the link shows. A different name while active is looked up
    /// at once (unknown: raises EDatabaseError "Field '%s' not found").
    const QString& FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    ///@}
    TField* Field() const { return field_; }  ///< the field named, while active; else nullptr

    TNotifyEvent OnActiveChange;   ///< the data set opened or closed, or the link joined or left it
    TNotifyEvent OnDataChange;     ///< the cursor moved or the current record's values changed
    TNotifyEvent OnEditingChange;  ///< the data set entered or left the edit state
    TNotifyEvent OnUpdateData;     ///< a Post is about to write the edit buffer
    TNotifyEvent OnRecordsChange;  ///< the owner added, removed, reordered or changed records

private:
    friend class TDataSource;  ///< tells it the events and that the source is gone
    void dataEvent(TLinkEvent event);
    /// Announces a change of the active state (field lookup, OnDataChange,
    /// OnActiveChange in the documented order); raises for an unknown field.
    void setActive(bool active);
    bool boundAndOpen() const;
    void sourceGone();  ///< the source is being destroyed; it has detached this link

    TDataSource* source_ = nullptr;  ///< not owned
    QString fieldName_;              ///< the field this link shows, or empty
    TField* field_ = nullptr;        ///< looked up while active
    bool active_ = false;            ///< last active state announced
};
