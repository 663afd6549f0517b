#pragma once
// The link between data sets and the controls that show them.
//
// Notifications are synchronous and arrive from inside the data-set operation
// that caused them. Destroying a data set or a data source unbinds everything
// that refers to it first, so no link is left with a dangling pointer.

#include <Quadrix/core/Classes.h>

#include <QString>
#include <vector>

class TDataSet;
class TField;
class TFieldDataLink;

class TDataSource : public TObject {
public:
    explicit TDataSource(TDataSet* dataSet = nullptr);
    ~TDataSource() override;  // detaches every link (an active link sees its active state change)
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);

private:
    friend class TDataSet;
    friend class TFieldDataLink;
    TDataSet* dataSet_ = nullptr;            // not owned
    std::vector<TFieldDataLink*> links_;     // not owned; each link unregisters itself
};

// Order of notifications, as the original data layer:
//   open:   a link with a field name looks the field up (unknown: "Field '%s'
//           not found" out of Open; the data set stays open), gets OnDataChange,
//           then OnActiveChange
//   close:  OnActiveChange; a link with a field name also OnDataChange
//   move, data change (First, Next, RecNo write that moves, Locate hit, Post, Cancel): OnDataChange
//   records changed (added, removed, reordered or their values changed while
//           open, by the data set's owner, not by a cursor operation):
//           OnRecordsChange, once per change, after the records are as they
//           now are; it is no cursor move, even when the cursor's record number
//           changed with it. The cursor stays on its record where that still
//           exists, else on the record now at its place, within the records;
//           TDataSet::MovedRecNo tells where any other record went. A link
//           without an OnRecordsChange handler hears OnDataChange instead.
//   Edit, Post, Cancel: OnEditingChange; Post: OnUpdateData before the write
//   source attached or detached while its data set is open: OnActiveChange
class TFieldDataLink : public TObject {
public:
    TFieldDataLink();
    ~TFieldDataLink() override;
    TFieldDataLink(const TFieldDataLink&) = delete;
    TFieldDataLink& operator=(const TFieldDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    // nullptr, without error, while there is no source or the source has no data set.
    TDataSet* DataSet() const;
    // The data set is bound and open.
    bool Active() const;

    const QString& FieldName() const { return fieldName_; }
    // A different name while active is looked up at once (unknown: raises).
    void SetFieldName(const QString& name);
    TField* Field() const { return field_; }

    TNotifyEvent OnActiveChange;
    TNotifyEvent OnDataChange;
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData;
    TNotifyEvent OnRecordsChange;

private:
    friend class TDataSet;
    friend class TDataSource;
    // Announces a change of the active state (field lookup, OnDataChange,
    // OnActiveChange in the documented order); raises for an unknown field.
    void setActive(bool active);

    TDataSource* source_ = nullptr;  // not owned
    QString fieldName_;              // the field this link shows, or empty
    TField* field_ = nullptr;        // looked up while active
    bool active_ = false;            // last active state announced
};
