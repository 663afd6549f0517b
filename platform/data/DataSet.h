#pragma once
/// @file
/// A data set: named fields over an ordered set of records held in memory,
/// browsed with a cursor, and announced to the data sources bound to it.
///
/// Cursor contract (RecNo is 1-based; 0 while open and empty):
///   Open            cursor on record 1 (RecNo 0 when empty), Eof() only when empty
///   First           record 1; Eof() only when empty
///   Next            the next record; on the last it stays and sets Eof()
///   SetRecNo(n)     1 <= n <= RecordCount and n != RecNo: moves, notifies;
///                   any other n: nothing at all (no error, no notification)
///   Locate found    the first matching record in data-set order, notifies
///   Locate missed   nothing changes, nothing is notified
///   FindRecNo       Locate's answer without the move: nothing changes, ever
///   Lookup          a field of the record Locate would find: nothing changes, ever
///   records change  (the owner's, RecordsChanged) the cursor stays on its record
///                   where that still exists, else at its place within the records
///
/// A data set whose records stay in the database (HoldsAllRecords false, see
/// there) keeps only the record its last Locate found: RecNo is 1 once a
/// Locate found one (0 and Eof() before), and what needs every record
/// (RecordCount while open, First, Next, SetRecNo, Edit) raises EDatabaseError.

#include <Quadrix/Export.h>
#include <Quadrix/core/Classes.h>
#include <Quadrix/data/Field.h>
#include <Quadrix/core/Variant.h>

#include <QString>
#include <memory>
#include <vector>

class TDataSource;
class TDataStore;
enum class TLinkEvent;  ///< DataSource.h

/// What a data set is doing.
enum TDataSetState {
    dsInactive,  ///< closed
    dsBrowse,    ///< open, the cursor on a record (or none when empty)
    dsEdit,      ///< open, the current record's edit buffer pending (Edit .. Post or Cancel)
};

/// How Locate compares texts.
enum TLocateOption {
    loCaseInsensitive,  ///< texts compare without regard to case
    loPartialKey,       ///< a text matches when it starts with the key's text
};
/// A set of Locate options.
using TLocateOptions = TSet<TLocateOption>;

/// The data set base: fields, a cursor over records, Locate and its indexes,
/// the edit buffer, and the data sources that hear of each change; see the
/// file's description for the cursor contract. Subclasses fill the records
/// (InternalOpen) and announce their changes (RecordsChanged).
class QUADRIX_DATA_EXPORT TDataSet : public TObject {
public:
    /// A closed data set; name (when given) starts its error texts.
    explicit TDataSet(QString name = {});
    ~TDataSet() override;  ///< closes and unbinds every data source first
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    ///@{
    /// The component name, "<Name>: " before each error text when set.
    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    ///@}

    ///@{
    /// Open (true) or closed. Opening reads the fields and records
    /// (InternalOpen; what it raises, e.g. EDatabaseError, leaves the data set
    /// closed and propagates), puts the cursor on record 1 and tells the links
    /// (OnActiveChange); closing drops a pending edit, releases the records
    /// (InternalClose) and tells them the same way.
    bool Active() const;
    void SetActive(bool value);
    ///@}
    void Open() { SetActive(true); }    ///< SetActive(true)
    void Close() { SetActive(false); }  ///< SetActive(false)
    TDataSetState State() const;        ///< inactive, browsing or editing

    void First();  ///< to record 1, as in the cursor contract; posts a pending edit first
    void Next();   ///< to the next record, or Eof() on the last; posts a pending edit first
    bool Eof() const;  ///< true after Next on the last record, and when empty or closed
    ///@{
    /// The cursor's record, 1-based (0 when closed or empty); the setter moves
    /// as the cursor contract says, posting a pending edit first.
    int RecNo() const;
    void SetRecNo(int value);
    ///@}
    /// Number of records (0 when closed); raises EDatabaseError for a data set
    /// whose records stay in the database while it is open.
    int RecordCount() const;

    int FieldCount() const;  ///< the number of fields (0 before the first open)
    TField* Fields(int index) const;  ///< raises EListError "List index out of bounds (%d)" outside 0 .. FieldCount - 1
    TField* FindField(const QString& name) const;  ///< case-insensitive; nullptr when unknown
    /// Case-insensitive; raises "Field '%s' not found", prefixed "<Name>: " when named.
    TField* FieldByName(const QString& name) const {  ///< inline: a grid asks it for every cell
        if (TField* f = FindField(name)) return f;
        fieldNotFound(name);
    }

    /// KeyFields: names separated by ";", each trimmed, a trailing ";" adds nothing.
    /// With one name KeyValues is that field's value (a one-element array is
    /// accepted too); with several, element i of the array belongs to name i.
    /// Empty options: exact, case-sensitive equality; Null never matches.
    /// Virtual for data sets that answer from the database instead.
    virtual bool Locate(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options = {});
    /// The record number Locate would move to, 0 for a miss; the cursor stays,
    /// no link hears of it and a pending edit stays pending. Raises as Locate.
    int FindRecNo(const QString& KeyFields, const Variant& KeyValues, TLocateOptions Options = {});
    /// The text and value of ResultField in the record Locate would find;
    /// false for a miss (Text and Value then untouched). As FindRecNo, the
    /// cursor stays and no link hears of it; raises as Locate. Virtual for
    /// data sets whose records stay in the database, which answer without
    /// loading the record as their current one.
    virtual bool Lookup(const QString& KeyFields, const Variant& KeyValues, const QString& ResultField, QString& Text,
                        Variant& Value);
    /// A hint before many Locates with the same KeyFields (a grid about to
    /// resolve its cells): each element is a KeyValues as Locate takes it. A
    /// data set that holds its records ignores it; one that asks a database
    /// may fetch them all at once.
    virtual void PrefetchKeys(const QString& KeyFields, const std::vector<Variant>& KeyValues);
    /// Whether PrefetchKeys does anything, so that a caller gathers no keys
    /// for a data set that ignores them. This default: only a data set whose
    /// records stay in the database (HoldsAllRecords false) takes hints; one
    /// that holds its records and still overrides PrefetchKeys overrides this too.
    virtual bool TakesPrefetchHints() const;
    /// A hint that Locate(KeyFields, KeyValues) follows soon, for a caller
    /// with many Locates in a row (a grid redrawing a column hints some rows
    /// ahead): the part of the index the answer starts at is fetched from
    /// memory meanwhile, so the waits of several Locates overlap. Changes
    /// nothing and raises nothing; does nothing unless the last Locate had the
    /// same KeyFields and its index is built.
    void PrefetchLocate(const QString& KeyFields, const Variant& KeyValues) const;
    /// The same for Count KeyValues in a row, as many calls would, with the
    /// key list checked once for all of them.
    void PrefetchLocate(const QString& KeyFields, const Variant* KeyValues, std::size_t Count) const;

    /// Locate normally answers from a hash index; the linear scan stays for
    /// comparison and for options the index does not cover.
    void SetIndexedLocate(bool on);
    bool IndexedLocate() const;  ///< whether Locate answers from the index (true by default)

    /// After the last records change (DataSource.h): the number now of the
    /// record that had number OldRecNo before it, 0 when it is gone. This
    /// default keeps numbers by position, as appending and clearing do.
    virtual int MovedRecNo(int OldRecNo) const;

    void Edit();    ///< dsBrowse -> dsEdit; raises on an empty or closed data set
    void Post();    ///< writes the edit buffer back; dsEdit -> dsBrowse
    void Cancel();  ///< drops the edit buffer; dsEdit -> dsBrowse

protected:
    /// Fills the field definitions and records; called by Open.
    virtual void InternalOpen() = 0;
    /// Called by Close after the cursor is gone; may release the records.
    virtual void InternalClose() {}
    /// Records were added, removed, reordered or changed while open, outside
    /// Open: drops the Locate indexes, puts the cursor on record CurrentRecNo
    /// (0: the number it had), within the records, and announces the change
    /// to the links (OnRecordsChange, DataSource.h).
    void RecordsChanged(int CurrentRecNo = 0);
    /// False for a data set whose records stay in the database: the store
    /// then holds only the record the last Locate found (written there by the
    /// subclass, then RecordsChanged), and the operations that need every
    /// record raise instead of answering about that one.
    virtual bool HoldsAllRecords() const { return true; }
    /// For such a data set: the store now holds just the record a Locate
    /// found. The cursor is on it and the links hear a move, as for any Locate
    /// hit; no records change, so a grid does not repaint for it.
    void FoundRecordLoaded();
    /// "<Name>: " when the data set has a name, else empty; starts error texts.
    QString errorPrefix() const;

    ///@{
    /// The field definitions and records (DataStore.h, private to the platform).
    TDataStore& store();
    const TDataStore& store() const;
    ///@}

private:
    [[noreturn]] void fieldNotFound(const QString& name) const;
    friend class TField;
    friend class TDataSource;                    ///< binds and unbinds itself
    void notifyLinks(TLinkEvent event);          ///< through the bound sources to their links
    bool settleCursor(int CurrentRecNo);         ///< after the store changed: cursor within it; false if closed
    void bindSource(TDataSource* source);
    void unbindSource(TDataSource* source);
    void checkOpen() const;                      ///< raises on a closed data set
    void checkAllRecords(const char* operation) const;  ///< raises unless HoldsAllRecords
    void postIfEditing();                        ///< a move writes pending edits first
    void moveTo(int recNo);                      ///< sets the cursor and notifies
    /// For TField: the current record's value (Null when closed or empty),
    /// read from the edit buffer while editing.
    Variant currentValue(int col) const;
    QString currentText(int col) const;
    /// For TField: any record's value without moving to it (Null outside the records).
    Variant recordValue(int recNo, int col) const;
    QString recordText(int recNo, int col) const;
    void setEditValue(int col, const Variant& value);
    struct Impl;
    QString name_;             ///< component name; prefixes error texts when set
    std::unique_ptr<Impl> d_;  ///< state, records and bound sources
};
