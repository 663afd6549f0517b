// The step kinds, each one function that does it and one that words it, and
// the table that generates, words and runs them (at the end of the file).
#include "Steps.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>

namespace soak {

// Every error that reaches host code must be a documented one, and each is counted. When want is
// set, the raised text must equal it exactly, and a missing error reads as "nothing". With no
// want, any documented error passes.
void StepRun::ExpectHost(const std::optional<QString>& raised, const std::optional<QString>& want) {
    if (raised) {
        ++totals.errorsSeen;
        check(Documented(*raised), "documented errors only", "raised to the caller: " + *raised);
    }
    if (want) check(raised == want, "host code gets the documented error", "expected \"" + *want + "\", got \"" + raised.value_or("nothing") + "\"");
}

namespace {

// ---- what steps choose from -------------------------------------------------

const char* const kAxes[] = {"X", "Y", "Z"};

// The settings steps choose from; the working values repeat so that a grid
// broken by one step is mended soon.
const char* const kVisibleX[8] = {"Name", "Code", "", "name", "Nope", "Name", "Name", "Code"};
// Like kVisibleX: blank, wrong-case and unknown names sit among repeats of the working ones. "QTY"
// differs from "Qty" only in case, which Table::Find accepts.
const char* const kVisibleZ[8] = {"Qty", "Note", "", "QTY", "Nope", "Qty", "Qty", "Note"};
// Lists for VisibleField_Y, which sets one fixed column per entry: empty, blank, unknown and
// lower-case entries mixed with working lists.
const QStringList kVisibleY[10] = {{},
                                   {"Cust"},
                                   {"Cust", "Company"},
                                   {"Cust", "Company", "Date"},
                                   {"Company", "", "Date"},
                                   {"Nope", "Company"},
                                   {"cust"},
                                   {"Cust", "Company", "Date"},
                                   {"Company"},
                                   {"Cust", "Date"}};
// 0 the right names, 1 blank entries, 2 lower case, 3 an unknown name, 4 the last dropped, 5 surrounding blanks.
int KeyVariant(std::uint32_t b) { return b % 10 < 5 ? 0 : static_cast<int>(b % 10) - 4; }
// 0 the axis' own source, 1 nil, 2 a source without data set.
int SourceVariant(std::uint32_t b) { return b % 5 < 3 ? 0 : static_cast<int>(b % 5) - 2; }

// A key the Key step types, with the name its wording uses.
struct KeyType {
    Qt::Key key;       // what is typed
    const char* name;  // how a report names it
};
// Positions 0 to 3 are the arrows and 6, 7 Home and End: the Key step knows where they lead.
const KeyType kKeys[] = {{Qt::Key_Left, "Left"},     {Qt::Key_Right, "Right"},       {Qt::Key_Up, "Up"},
                         {Qt::Key_Down, "Down"},     {Qt::Key_PageUp, "PageUp"},     {Qt::Key_PageDown, "PageDown"},
                         {Qt::Key_Home, "Home"},     {Qt::Key_End, "End"},           {Qt::Key_F2, "F2"},
                         {Qt::Key_Return, "Enter"},  {Qt::Key_Escape, "Esc"},        {Qt::Key_A, "a"},
                         {Qt::Key_7, "7"},           {Qt::Key_Tab, "Tab"}};
// The number of typable keys; step.a picks one modulo this.
constexpr auto kKeyCount = static_cast<std::uint32_t>(std::size(kKeys));

// EditZ edits Qty, Note or the ZY1 key field, chosen by step.b % 3.
const char* const kEditedFields[] = {"Qty", "Note", "ZY1"};
// Sizes for ColWidths and RowHeights, zero included.
const int kCellSizes[] = {0, 12, 40, 90, 200};

// The activation Data Error texts, compared exactly as the box shows them.
const QString kSourceMissing =
    "You tried to set the grid to active, but a least one of the datasource properties is not connected to a "
    "datasource. So set check the datasource properties and then try again.";
const QString kNotOpen =
    "You tried to set the grid to active, but a least one of the datasources in not active. So set the "
    "datasources to active  and then try again.";
// The Data Error text shown when the Z key count differs from the X and Y counts together.
const QString kKeyCountText = "The number of KeyFields_X and the number of KeyFields_Y must be equal than KeyFields_Z.";

// ---- activation -------------------------------------------------------------

// mend: 0 nothing, 1 open the data sets, 2 also give back the own sources and
// switch an active grid off and on, 3 nothing (deactivation).
void SwitchActive(StepRun& run, bool on, int mend) {
    World& w = run.world;
    SoakGrid& g = run.grid;
    // Host code often mends what it broke before it switches the grid on.
    if (mend == 2)
        run.ExpectHost(w.Host([&] {
            g.SetSource_X(&w.sx);
            g.SetSource_Y(&w.sy);
            g.SetSource_Z(&w.sz);
        }), std::nullopt);
    // mend values 1 and 2 open all three data sets before the switch.
    if (mend >= 1 && mend <= 2)
        for (int a = 0; a < 3; ++a) run.ExpectHost(w.Host([&] { w.DataSet(a).Open(); }), std::nullopt);
    // Only mend 2 on an already active grid with all three sources bound switches off and then on.
    // The first SetActive then passes false, and a second one below passes true.
    const bool reactivate = mend == 2 && g.Active() && w.Bound(AxisX) && w.Bound(AxisY) && w.Bound(AxisZ);
    const bool value = on && !reactivate;
    bool before = g.Active();
    QString box;
    bool after = before;
    // The expected box and state follow the order in which activation checks. A missing source
    // shows its box. An unbound source leaves everything as it was. Switching off then always
    // succeeds. A closed data set shows the not-open box, and then the key counts must add up: for
    // example, 1 X key and 2 Y keys need 3 Z keys.
    if (value != before) {
        if (!g.Source_X() || !g.Source_Y() || !g.Source_Z())
            box = kSourceMissing;
        else if (!w.Bound(AxisX) || !w.Bound(AxisY) || !w.Bound(AxisZ))
            ;
        else if (!value)
            after = false;
        else if (!w.DataSet(AxisX).Active() || !w.DataSet(AxisY).Active() || !w.DataSet(AxisZ).Active())
            box = kNotOpen;
        else if (g.KeyFields_X().Count() + g.KeyFields_Y().Count() != g.KeyFields_Z().Count())
            box = kKeyCountText;
        else
            after = true;
    }
    // SetActive must raise nothing to host code; its failures show only as Data Error dialogs.
    run.ExpectHost(w.Host([&] { g.SetActive(value); }), std::nullopt);
    if (reactivate) {
        // Host code that reconfigured switches the grid off and on again.
        run.check(!g.Active(), "deactivation", "still active");
        // Dialogs from the switch-off are dropped, and the expectations are rebuilt for switching
        // on from inactive.
        w.dialogs.clear();
        before = false;
        box = !w.DataSet(AxisX).Active() || !w.DataSet(AxisY).Active() || !w.DataSet(AxisZ).Active() ? kNotOpen
            : g.KeyFields_X().Count() + g.KeyFields_Y().Count() != g.KeyFields_Z().Count() ? kKeyCountText
            : QString();
        after = box.isEmpty();
        run.ExpectHost(w.Host([&] { g.SetActive(true); }), std::nullopt);
    }
    // Only Data Error dialogs count: exactly one carrying the expected text, or none when no box
    // is expected.
    std::vector<QString> boxes;
    for (const DialogRequest& d : w.dialogs)
        if (d.caption == kDataErrorCaption) boxes.push_back(d.text);
    run.check(box.isEmpty() ? boxes.empty() : boxes == std::vector<QString>{box}, "activation shows the documented Data Error",
              QString("expected \"%1\", got %2 boxes").arg(box).arg(boxes.size()));
    totals.dataErrors += static_cast<long>(boxes.size());
    // Once checked, the Data Error dialogs leave the dialog list, so only other dialogs remain in
    // it.
    std::erase_if(w.dialogs, [](const DialogRequest& d) { return d.caption == kDataErrorCaption; });
    run.check(g.Active() == after, "activation", QString("Active is %1").arg(g.Active()));
    // On a fresh activation the step rebuilds its mirror of the grid: the unwatched flags are
    // cleared, and the row map becomes records 1 to nY, or a single 0 when Y is empty.
    if (after && !before) {
        for (bool& u : w.unwatched) u = false;
        const int nX = w.DataSet(AxisX).RecordCount(), nY = w.DataSet(AxisY).RecordCount();
        w.rowMap.clear();
        for (int i = 1; i <= nY; ++i) w.rowMap.push_back(i);
        if (nY == 0) w.rowMap.push_back(0);
        // One column per X record plus the fixed columns, and at least one data column: 0 X
        // records with 2 fixed columns give 3 columns. Rows are counted the same way from Y.
        run.check(g.ColCount() == (nX > 0 ? nX : 1) + g.FixedCols() && g.RowCount() == (nY > 0 ? nY : 1) + g.FixedRows(),
                  "activation sizes the grid to the records",
                  QString("%1 x %2 for %3 x %4 records").arg(g.ColCount()).arg(g.RowCount()).arg(nX).arg(nY));
        bool same = g.RowMapCount() == static_cast<int>(w.rowMap.size());
        for (int i = 1; same && i <= g.RowMapCount(); ++i) same = g.RecNoOfRow(i) == w.rowMap[static_cast<size_t>(i - 1)];
        run.check(same, "the row map holds the Y records in order", QString("count %1").arg(g.RowMapCount()));
        run.check(g.SyncMode() == TSyncMode::Following, "an activated grid follows", "");
    }
    // An active grid switched off keeps one data column and two rows.
    if (!after && before)
        run.check(g.ColCount() == g.FixedCols() + 1 && g.RowCount() == 2, "deactivation shrinks the grid",
                  QString("%1 x %2").arg(g.ColCount()).arg(g.RowCount()));
}

QString ActivateText(const Step& s) {
    static const char* const how[] = {"Active := True", "open X, Y, Z; Active := True",
                                      "Source_X, _Y, _Z := their own; open X, Y, Z; Active := False if active; Active := True",
                                      "Active := True"};
    // a % 4 matches the mend values; 0 and 3 both word a plain switch on.
    return how[s.a % 4];
}
// mend 3, like 0, mends nothing before switching on.
void Activate(StepRun& run, const Step& step) { SwitchActive(run, true, static_cast<int>(step.a % 4)); }

QString DeactivateText(const Step&) { return "Active := False"; }
// mend 3 mends nothing, so a deactivation changes only Active.
void Deactivate(StepRun& run, const Step&) { SwitchActive(run, false, 3); }

// ---- the data, from outside the grid ----------------------------------------

QString OpenDataText(const Step& s) { return QString("open %1").arg(kAxes[s.a % 3]); }
// Opening a closed data set that the grid reads through its own source, while its visible field
// names a field the table lacks, must raise "Field not found". The data set must still end up
// open. Y has no single visible field, so opening Y never expects an error.
void OpenData(StepRun& run, const Step& step) {
    World& w = run.world;
    SoakGrid& g = run.grid;
    const int a = static_cast<int>(step.a % 3);
    std::optional<QString> want;
    const QString name = a == AxisX ? g.VisibleField_X() : a == AxisZ ? g.VisibleField_Z() : QString();
    if (!w.DataSet(a).Active() && w.GridSource(a) == &w.OwnSource(a) && !name.isEmpty() && w.TableOf(a).Find(name) < 0)
        want = QString("%1: Field '%2' not found").arg(w.TableOf(a).name, name);
    run.ExpectHost(w.Host([&] { w.DataSet(a).Open(); }), want);
    run.check(w.DataSet(a).Active(), "a data set opens even when a link fails", w.TableOf(a).name);
}

QString CloseDataText(const Step& s) { return QString("close %1").arg(kAxes[s.a % 3]); }
// Closing must raise nothing, even when the data set is already closed.
void CloseData(StepRun& run, const Step& step) {
    World& w = run.world;
    const int a = static_cast<int>(step.a % 3);
    run.ExpectHost(w.Host([&] { w.DataSet(a).Close(); }), std::nullopt);
}

QString MoveCursorText(const Step& s) {
    static const char* const how[] = {"First", "Next", "RecNo :=", "Locate"};
    // Only X or Y is moved (a % 2), and c % 64 is just the shown pick.
    return QString("%1.%2 (%3) from outside").arg(kAxes[s.a % 2]).arg(how[s.b % 4]).arg(s.c % 64);
}
void MoveCursor(StepRun& run, const Step& step) {
    World& w = run.world;
    SoakGrid& g = run.grid;
    const int a = static_cast<int>(step.a % 2);
    TDataSet& ds = w.DataSet(a);
    const auto& rows = w.TableOf(a).rows;
    // The grid is expected to follow only when it is active and following, the data set is open,
    // and the grid reads that data set through its own source.
    const bool following =
        g.Active() && g.SyncMode() == TSyncMode::Following && ds.Active() && w.GridSource(a) == &w.OwnSource(a);
    // Where the data layer's cursor contract sends the cursor, and whether the links hear of it.
    const int r0 = ds.RecNo(), count = ds.Active() ? static_cast<int>(rows.size()) : 0;
    int target = r0;
    bool notified = false;
    const int how = static_cast<int>(step.b % 4);
    // n runs from 0 to rows + 1, so RecNo writes also try 0 and past the end. Only a value from 1
    // to count that differs from the current record moves the cursor.
    const int n = static_cast<int>(step.c % static_cast<std::uint32_t>(rows.size() + 2));
    // Locate searches KX1 or KY1 for the first key of the row picked by c, so the key usually
    // exists.
    const Variant key = rows.empty() ? Variant(0) : rows[step.c % rows.size()][0];
    // First notifies whenever there are records, even from record 1. Next notifies only when the
    // cursor is not on the last record.
    if (how == 0 && count > 0) target = 1, notified = true;
    if (how == 1 && r0 < count) target = r0 + 1, notified = true;
    if (how == 2 && n >= 1 && n <= count && n != r0) target = n, notified = true;
    if (how == 3 && ds.Active())
        for (int i = 0; i < count && !notified; ++i)
            if (KeyEqual(rows[static_cast<size_t>(i)][0], key)) target = i + 1, notified = true;
    const std::optional<QString> raised = w.Host([&] {
        switch (how) {
        case 0: ds.First(); break;
        case 1: ds.Next(); break;
        case 2: ds.SetRecNo(n); break;
        default: ds.Locate(a == AxisX ? "KX1" : "KY1", key);
        }
    });
    // On a closed data set every move except a RecNo write must raise the closed-dataset error; a
    // RecNo write on a closed data set raises nothing.
    run.ExpectHost(raised, ds.Active() || how == 2
                               ? std::nullopt
                               : std::optional<QString>(w.TableOf(a).name + ": Cannot perform this operation on a closed dataset"));
    // When no following grid hears of the move, only the cursor position is checked, and a move
    // that raised is not checked at all.
    if (!following || !notified) {
        run.check(raised || ds.RecNo() == target, "outside moves follow the cursor contract",
                  QString("%1 on record %2, expected %3").arg(w.TableOf(a).name).arg(ds.RecNo()).arg(target));
    } else if (raised) {
        run.check(run.Unmoved(), "a failed follow leaves the current cell", "");
    } else if (a == AxisX) {
        // Only a target that lies within the grid's data columns is checked.
        if (target <= g.ColCount() - run.fixedCols)
            run.check(g.Col() == target + run.fixedCols - 1, "a following grid follows X",
                      QString("X moved to record %1, column %2").arg(target).arg(g.Col()));
    } else {
        // A Y record leads to a row through rowMap. A record missing from the map leaves i = 0 and
        // is not checked.
        int i = 0;
        for (size_t k = 0; k < w.rowMap.size() && i == 0; ++k)
            if (w.rowMap[k] == target) i = static_cast<int>(k) + 1;
        if (i > 0)
            run.check(g.Row() == i + g.FixedRows() - 1, "a following grid follows Y",
                      QString("Y moved to record %1, row %2").arg(target).arg(g.Row()));
    }
}

QString EditZText(const Step& s) {
    return QString("Z: RecNo := (pick %1), Edit, %2 := (pick %3), %4")
        .arg(s.a % 997).arg(kEditedFields[s.b % 3]).arg(s.c % 64).arg(s.c % 5 == 0 ? "Cancel" : "Post");
}
void SetThroughModel(StepRun& run, int a, int row, int col, const Variant& value);

void EditZ(StepRun& run, const Step& step) {
    World& w = run.world;
    TDataSet& z = w.DataSet(AxisZ);
    // rec is 0 when Z is closed or has no plain rows; otherwise it runs from 1 to the row count.
    const int rec = z.Active() && !w.scenario.z.rows.empty() ? 1 + static_cast<int>(step.a % w.scenario.z.rows.size()) : 0;
    const int f = static_cast<int>(step.b % 3);
    const int idx = static_cast<int>(step.c % 64);
    // For Qty, idx values that are multiples of 9 give Null and the rest give idx. Note gets
    // "n<idx>". ZY1 gets a Z-side key of slot 2's kind with index idx % 12, or Null. For example,
    // idx 18 gives Null and idx 13 gives Qty 13.
    const Variant value = f == 0 ? (idx % 9 == 0 ? Variant::Null() : Variant(idx))
                        : f == 1 ? Variant(QString("n%1").arg(idx))
                                 : (idx % 9 == 0 ? Variant::Null() : KeyValue(w.scenario.kinds[2], true, idx % 12));
    const bool cancel = step.c % 5 == 0;
    // In a model world the edit goes to the item model instead, and a cancelled edit never reaches
    // it.
    if (QStandardItemModel* m = w.Model(AxisZ)) {
        // An application edits its model, open data set or not; a cancelled edit never reaches it.
        if (!cancel && m->rowCount() > 0)
            SetThroughModel(run, AxisZ, static_cast<int>(step.a % static_cast<std::uint32_t>(m->rowCount())),
                            w.scenario.z.Find(kEditedFields[f]), value);
        return;
    }
    bool posted = false;
    auto raised = w.Host([&] {
        z.SetRecNo(rec);
        z.Edit();
        z.FieldByName(kEditedFields[f])->SetAsVariant(value);
        if (cancel) {
            z.Cancel();
        } else {
            // posted is set before Post runs, so a Post that raises still counts as a write unless
            // the data set stays in edit state.
            posted = true;
            z.Post();
        }
    });
    // An edit left open by an error is cancelled, and nothing is then written to the plain rows.
    // An error from that Cancel is reported only when nothing was raised before.
    if (z.State() == dsEdit) {
        posted = false;
        const auto again = w.Host([&] { z.Cancel(); });
        if (!raised) raised = again;
    }
    run.ExpectHost(raised, std::nullopt);
    // Post writes before it tells the links; a handler that fails after that leaves the write in place.
    if (posted && z.State() == dsBrowse && rec > 0)
        w.scenario.z.rows[static_cast<size_t>(rec - 1)][static_cast<size_t>(w.scenario.z.Find(kEditedFields[f]))] = value;
}

// What a records change of one axis must do to the grid: taken before the
// change, checked once the world has settled (a grid that is not following
// takes the change up once idle). A records change of the grid's X or Y,
// both open, shapes an active grid as an activation would, and a following
// grid keeps its current cell and highlighted column on their records where
// those still exist; any other change keeps the shape and the current cell.
class RecordsChange {
public:
    // shapes_ holds only when the grid is active, the changed data set is open, the X and Y
    // sources are bound with both data sets open, and the changed data set is X's or Y's. The
    // current cell and the highlighted column are then remembered by record id, not position, so
    // inserts and sorts can be followed.
    RecordsChange(StepRun& run, int axis) : run_(run), w_(run.world), g_(run.grid) {
        const bool open = g_.Active() && w_.DataSet(axis).Active() && w_.Bound(AxisX) && w_.Bound(AxisY) &&
                          w_.GridSource(AxisX)->DataSet()->Active() && w_.GridSource(AxisY)->DataSet()->Active();
        shapes_ = open && (w_.GridSource(AxisX)->DataSet() == &w_.DataSet(axis) ||
                           w_.GridSource(AxisY)->DataSet() == &w_.DataSet(axis));
        following_ = g_.SyncMode() == TSyncMode::Following;
        cols_ = g_.ColCount();
        rows_ = g_.RowCount();
        if (!shapes_) return;
        xId_ = xIdAt(g_.Col());
        highlightId_ = xIdAt(g_.SelectedCol());
        // The current row leads through rowMap to a Y record and its id. A row outside the map, or
        // a 0 entry, leaves yId_ at 0.
        const int i = g_.Row() - g_.FixedRows();
        if (i >= 0 && i < static_cast<int>(w_.rowMap.size())) {
            const int rec = w_.rowMap[static_cast<size_t>(i)];
            if (rec >= 1 && rec <= static_cast<int>(w_.ids[AxisY].size())) yId_ = w_.ids[AxisY][static_cast<size_t>(rec - 1)];
        }
    }

    // announced: the data set heard of a change (a model ignores some).
    void Check(bool announced) {
        // Only announced changes in model worlds add to the model-change count.
        if (announced && w_.Model(AxisX)) ++totals.modelChanges;
        w_.Settle();
        // When the grid need not be reshaped, or the data set heard nothing, the shape and the
        // current cell must stay exactly as they were.
        if (!shapes_ || !announced) {
            run_.check(g_.ColCount() == cols_ && g_.RowCount() == rows_ && run_.Unmoved(),
                       "any other records change keeps the shape and the current cell",
                       QString("%1 x %2 at (%3, %4), was %5 x %6 at (%7, %8)")
                           .arg(g_.ColCount()).arg(g_.RowCount()).arg(g_.Col()).arg(g_.Row())
                           .arg(cols_).arg(rows_).arg(run_.col0).arg(run_.row0));
            return;
        }
        ++totals.reshapes;
        // The row map is rebuilt as activation builds it: records 1 to nY, or a single 0 for an
        // empty Y.
        const int nX = w_.GridSource(AxisX)->DataSet()->RecordCount(), nY = w_.GridSource(AxisY)->DataSet()->RecordCount();
        w_.rowMap.clear();
        for (int i = 1; i <= nY; ++i) w_.rowMap.push_back(i);
        if (nY == 0) w_.rowMap.push_back(0);
        run_.check(g_.ColCount() == std::max(nX, 1) + g_.FixedCols() && g_.RowCount() == std::max(nY, 1) + g_.FixedRows(),
                   "a records change of X or Y sizes an active grid to the records, as activation does",
                   QString("%1 x %2 for %3 x %4 records").arg(g_.ColCount()).arg(g_.RowCount()).arg(nX).arg(nY));
        bool same = g_.RowMapCount() == static_cast<int>(w_.rowMap.size());
        for (int i = 1; same && i <= g_.RowMapCount(); ++i) same = g_.RecNoOfRow(i) == w_.rowMap[static_cast<size_t>(i - 1)];
        run_.check(same, "a records change of Y maps the rows as activation does", QString("count %1").arg(g_.RowMapCount()));
        // A grid that was not following is checked for its shape only.
        if (!following_) return;
        if (indexOf(AxisX, xId_) >= 0 && indexOf(AxisY, yId_) >= 0) ++totals.keptOnRecords;
        // Each record is checked only if its id still exists. A removed record has index -1, so
        // its check is skipped.
        if (const int at = indexOf(AxisX, xId_); at >= 0)
            run_.check(g_.Col() == at + g_.FixedCols(), "the current cell stays on its X record",
                       QString("X record now %1, column %2").arg(at + 1).arg(g_.Col()));
        if (const int at = indexOf(AxisY, yId_); at >= 0)
            run_.check(g_.Row() == at + g_.FixedRows(), "the current cell stays on its Y record",
                       QString("Y record now %1, row %2").arg(at + 1).arg(g_.Row()));
        if (const int at = indexOf(AxisX, highlightId_); at >= 0)
            run_.check(g_.SelectedCol() == at + g_.FixedCols(), "the highlighted column stays on its X record",
                       QString("X record now %1, SelectedCol %2").arg(at + 1).arg(g_.SelectedCol()));
    }

private:
    // The id of the X record under a column. A fixed column, or a column past the known ids, gives
    // 0. For example, with 2 fixed columns, column 3 gives ids[1].
    int xIdAt(int col) const {
        const int i = col - run_.fixedCols;
        return col >= run_.fixedCols && i < static_cast<int>(w_.ids[AxisX].size()) ? w_.ids[AxisX][static_cast<size_t>(i)] : 0;
    }
    // Id 0 stands for none and always yields -1.
    int indexOf(int axis, int id) const {
        const auto& ids = w_.ids[axis];
        const auto it = std::find(ids.begin(), ids.end(), id);
        return id == 0 || it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
    }

    StepRun& run_;
    World& w_;
    SoakGrid& g_;
    bool shapes_ = false;     // the change must shape the grid anew
    bool following_ = false;  // the grid was following: the cell keeps its records
    int cols_ = 0, rows_ = 0; // the shape before
    int xId_ = 0, yId_ = 0, highlightId_ = 0;  // the records of the current cell and the highlight; 0 for none
};

QString AppendRecordText(const Step& s) { return QString("append a record to %1 (seed %2)").arg(kAxes[s.a % 3]).arg(s.b); }
// The id is taken and the change snapshot made before the append. The plain rows and ids follow
// after it, so the check compares against the new records.
void AppendRecord(StepRun& run, const Step& step) {
    World& w = run.world;
    const int a = static_cast<int>(step.a % 3);
    // The record is drawn from step.b, so the same step appends the same record.
    const std::vector<Variant> rec = GenerateRecord(w.scenario, static_cast<Axis>(a), step.b);
    const int id = w.nextId++;
    RecordsChange change(run, a);
    if (QStandardItemModel* m = w.Model(a))
        run.ExpectHost(w.Host([&] { m->appendRow(World::ModelRow(rec, id)); }), std::nullopt);
    else
        run.ExpectHost(w.Host([&] { static_cast<TMemDataSet&>(w.DataSet(a)).AppendRecord(rec); }), std::nullopt);
    w.TableOf(a).rows.push_back(rec);
    w.ids[a].push_back(id);
    change.Check(true);
}

// ---- an application's item models (model worlds only) -------------------------

// One value set through the model, as an application's editor would set it.
void SetThroughModel(StepRun& run, int a, int row, int col, const Variant& value) {
    World& w = run.world;
    QStandardItem* item = w.Model(a)->item(row, col);
    const QVariant before = item->data(Qt::EditRole);
    // The plain row behind this model row, or negative when there is none; in that case the plain
    // rows stay unchanged.
    const int plain = w.PlainIndex(a, row);
    RecordsChange change(run, a);
    // The item ignores a value equal to the one it holds, but not a first null
    // on an item that has none (it stores the role, reads as before, and says
    // so): what reaches the data set is what the model announces.
    int announced = 0;
    // Only dataChanged signals emitted during this one setData are counted.
    const QMetaObject::Connection counting =
        QObject::connect(w.Model(a), &QAbstractItemModel::dataChanged, [&announced] { ++announced; });
    run.ExpectHost(w.Host([&] { item->setData(ToQVariant(value), Qt::EditRole); }), std::nullopt);
    QObject::disconnect(counting);
    const QVariant after = item->data(Qt::EditRole);
    // A change of type also counts, for example an int 3 replaced by a double 3.0, which QVariant
    // may compare as equal.
    const bool changed = after.metaType() != before.metaType() || after != before;
    if (changed && plain >= 0) w.TableOf(a).rows[static_cast<size_t>(plain)][static_cast<size_t>(col)] = value;
    // The change check expects a reshape only when the model announced the write.
    change.Check(announced > 0);
}

QString InsertRowText(const Step& s) {
    return QString("insert a row into the %1 model at (pick %2) (seed %3)").arg(kAxes[s.a % 3]).arg(s.c % 64).arg(s.b);
}
void InsertRow(StepRun& run, const Step& step) {
    World& w = run.world;
    const int a = static_cast<int>(step.a % 3);
    QStandardItemModel* m = w.Model(a);
    if (!m) return;
    // at runs from 0 to rowCount, and at == rowCount appends at the end.
    const int at = static_cast<int>(step.c % static_cast<std::uint32_t>(m->rowCount() + 1));
    const std::vector<Variant> rec = GenerateRecord(w.scenario, static_cast<Axis>(a), step.b);
    // The new plain row goes before the plain row of the model row it displaces, or at the end.
    // max(0, ...) puts it first when that model row has no plain row.
    const int plain = at < m->rowCount() ? std::max(0, w.PlainIndex(a, at)) : static_cast<int>(w.ids[a].size());
    const int id = w.nextId++;
    RecordsChange change(run, a);
    run.ExpectHost(w.Host([&] { m->insertRow(at, World::ModelRow(rec, id)); }), std::nullopt);
    w.TableOf(a).rows.insert(w.TableOf(a).rows.begin() + plain, rec);
    w.ids[a].insert(w.ids[a].begin() + plain, id);
    change.Check(true);
}

QString RemoveRowText(const Step& s) { return QString("remove row (pick %1) of the %2 model").arg(s.b % 64).arg(kAxes[s.a % 3]); }
void RemoveRow(StepRun& run, const Step& step) {
    World& w = run.world;
    const int a = static_cast<int>(step.a % 3);
    QStandardItemModel* m = w.Model(a);
    if (!m || m->rowCount() == 0) return;
    const int at = static_cast<int>(step.b % static_cast<std::uint32_t>(m->rowCount()));
    const int plain = w.PlainIndex(a, at);
    RecordsChange change(run, a);
    run.ExpectHost(w.Host([&] { m->removeRow(at); }), std::nullopt);
    // A model row with no plain row leaves the plain rows and ids as they are.
    if (plain >= 0) {
        w.TableOf(a).rows.erase(w.TableOf(a).rows.begin() + plain);
        w.ids[a].erase(w.ids[a].begin() + plain);
    }
    change.Check(true);
}

QString SortModelText(const Step& s) {
    return QString("sort the %1 model by column (pick %2), %3").arg(kAxes[s.a % 3]).arg(s.b % 64).arg(s.c % 2 ? "descending" : "ascending");
}
void SortModel(StepRun& run, const Step& step) {
    World& w = run.world;
    const int a = static_cast<int>(step.a % 3);
    QStandardItemModel* m = w.Model(a);
    if (!m) return;
    // The sort column is any model column, chosen by b.
    const int col = static_cast<int>(step.b % static_cast<std::uint32_t>(m->columnCount()));
    RecordsChange change(run, a);
    run.ExpectHost(w.Host([&] { m->sort(col, step.c % 2 ? Qt::DescendingOrder : Qt::AscendingOrder); }), std::nullopt);
    w.FollowOrder(a);
    // An empty model sends no layout change on a sort.
    change.Check(m->rowCount() > 0);
}

QString SetModelValueText(const Step& s) {
    return QString("%1 model: row (pick %2), column (pick %3) := a value (seed %3)").arg(kAxes[s.a % 3]).arg(s.b % 64).arg(s.c);
}
void SetModelValue(StepRun& run, const Step& step) {
    World& w = run.world;
    const int a = static_cast<int>(step.a % 3);
    QStandardItemModel* m = w.Model(a);
    if (!m || m->rowCount() == 0) return;
    const int row = static_cast<int>(step.b % static_cast<std::uint32_t>(m->rowCount()));
    const int col = static_cast<int>(step.c % static_cast<std::uint32_t>(m->columnCount()));
    // A value the column could hold, keys included, drawn as a new record's would be.
    const Variant value = GenerateRecord(w.scenario, static_cast<Axis>(a), step.c)[static_cast<size_t>(col)];
    SetThroughModel(run, a, row, col, value);
}

// ---- the user: mouse, keys, scrolling ----------------------------------------

QString ClickHeaderText(const Step& s) {
    static const char* const which[] = {"fixed column", "data column", "past the last column"};
    return QString("click the header of a %1 (pick %2)").arg(which[s.a % 3]).arg(s.b % 64);
}
// a % 3 chooses a fixed column's header, a data column's header, or the space right of the last
// column.
void ClickHeader(StepRun& run, const Step& step) {
    World& w = run.world;
    SoakGrid& g = run.grid;
    if (!g.Enabled()) return;  // a disabled control takes no input
    const int which = static_cast<int>(step.a % 3);
    const int sel0 = g.SelectedCol();
    QPoint p;
    int col = -1;
    if (which < 2) {
        // Only header cells currently shown are candidates; with none shown the step does nothing.
        const auto cells = w.ShownCells(which == 0 ? +[](const SoakGrid& grid, int c, int r) { return r == 0 && c < grid.FixedCols(); }
                                                   : +[](const SoakGrid& grid, int c, int r) { return r == 0 && c >= grid.FixedCols(); });
        if (cells.empty()) return;
        col = cells[step.b % cells.size()].col;
        p = w.Centre(col, 0);
    } else {
        const TRect last = g.CellRect(g.ColCount() - 1, 0);
        // The step is skipped when the last column has no rectangle or leaves no room to its
        // right.
        if (last.IsEmpty() || last.Right + 4 >= g.viewport()->width()) return;
        p = QPoint(last.Right + 4, (last.Top + last.Bottom) / 2);
    }
    // One click in five uses the right button.
    QTest::mouseClick(g.viewport(), step.b % 5 == 0 ? Qt::RightButton : Qt::LeftButton, {}, p);
    w.Settle();
    // The highlight and the cursor are checked only when the click left the log empty.
    if (w.log.empty()) {
        const int want = col > 3 ? (col == sel0 ? -1 : col) : (sel0 >= g.FixedCols() ? -1 : sel0);
        run.check(g.SelectedCol() == want, "a header click switches the highlight",
                  QString("column %1: SelectedCol %2 -> %3, expected %4").arg(col).arg(sel0).arg(g.SelectedCol()).arg(want));
        run.check(run.Unmoved(), "a header click moves nothing", "");
    }
}

QString ClickCellText(const Step& s) {
    if (s.c % 10 >= 8) return QString("drag from a shown cell (pick %1) to another (pick %2)").arg(s.a % 997).arg(s.b % 997);
    static const char* const how[] = {"left", "left", "left", "left", "left", "left", "right", "shift+left"};
    return QString("%1 click on a shown cell (pick %2)").arg(how[s.c % 10]).arg(s.a % 997);
}
// c % 10 chooses the gesture: 0 to 5 a left click, 6 a right click, 7 a shift-left click, 8 and 9
// a drag.
void ClickCell(StepRun& run, const Step& step) {
    World& w = run.world;
    SoakGrid& g = run.grid;
    if (!g.Enabled()) return;  // a disabled control takes no input
    const auto cells = w.ShownCells(+[](const SoakGrid& grid, int, int r) { return r >= grid.FixedRows(); });
    if (cells.empty()) return;
    const CellKey k = cells[step.a % cells.size()];
    const int how = static_cast<int>(step.c % 10);
    const int sel0 = g.SelectedCol();
    const bool editor0 = g.EditorMode();
    if (how >= 8) {
        // A drag from one shown cell to another: a mouse range selection while editing is off.
        const CellKey to = cells[step.b % cells.size()];
        QTest::mousePress(g.viewport(), Qt::LeftButton, {}, w.Centre(k.col, k.row));
        // The move is sent by hand with the left button held, so the grid sees a drag between the
        // press and the release.
        QMouseEvent move(QEvent::MouseMove, w.Centre(to.col, to.row), g.viewport()->mapToGlobal(w.Centre(to.col, to.row)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g.viewport(), &move);
        QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, w.Centre(to.col, to.row));
        w.Settle();
        // Checked only when nothing was logged, the press was on a data column, and editing is
        // off.
        if (w.log.empty() && k.col >= run.fixedCols && !g.Options().Contains(goEditing)) {
            // A drag that ends on a fixed column ends on the pressed cell instead. Pressing (3, 2)
            // and releasing on (0, 5) leaves the cursor on (3, 2) with a one-cell selection.
            const CellKey end = to.col >= run.fixedCols ? to : k;
            const TGridRect sel = g.Selection();
            run.check(g.Col() == end.col && g.Row() == end.row &&
                          sel == TGridRect{std::min(k.col, end.col), std::min(k.row, end.row), std::max(k.col, end.col),
                                           std::max(k.row, end.row)},
                      "a drag selects from the pressed cell to the last data cell",
                      QString("dragged %1 to %2, now at (%3, %4)").arg(CellText(k), CellText(to)).arg(g.Col()).arg(g.Row()));
        }
        return;
    }
    QTest::mouseClick(g.viewport(), how == 6 ? Qt::RightButton : Qt::LeftButton,
                      how == 7 ? Qt::ShiftModifier : Qt::KeyboardModifiers(), w.Centre(k.col, k.row));
    w.Settle();
    if (w.log.empty()) {
        // Only a left or shift-left click on a data cell other than the current one moves the
        // cursor.
        const bool moves = how != 6 && k.col >= run.fixedCols && (k.col != run.col0 || k.row != run.row0);
        run.check(g.Col() == (moves ? k.col : run.col0) && g.Row() == (moves ? k.row : run.row0),
                  "a left click on a data cell moves there, others move nothing",
                  QString("clicked %1 from (%2, %3), now (%4, %5)").arg(CellText(k)).arg(run.col0).arg(run.row0).arg(g.Col()).arg(g.Row()));
        // After any cell click, a data column's highlight is gone and a fixed one stays.
        run.check(g.SelectedCol() == (sel0 >= g.FixedCols() ? -1 : sel0), "a cell click clears a data column's highlight",
                  QString("SelectedCol %1 -> %2").arg(sel0).arg(g.SelectedCol()));
        // A plain left click on the current data cell, with editing on and the editor closed, must
        // open the editor.
        if (how < 6 && !moves && k.col >= run.fixedCols && !editor0 && g.Options().Contains(goEditing))
            run.check(g.EditorMode(), "a click on the current cell opens the editor", "");
    }
}

QString KeyText(const Step& s) {
    const QString mods = QString(s.b % 5 == 0 ? "shift+" : "") + QString(s.b % 7 == 0 ? "ctrl+" : "");
    return QString("key %1%2").arg(mods).arg(kKeys[s.a % kKeyCount].name);
}
void Key(StepRun& run, const Step& step) {
    World& w = run.world;
    SoakGrid& g = run.grid;
    if (!g.Enabled()) return;  // a disabled control takes no input
    const int key = static_cast<int>(step.a % kKeyCount);
    Qt::KeyboardModifiers mods;
    // Shift is added when b % 5 == 0 and Ctrl when b % 7 == 0, so b % 35 == 0 gives both.
    if (step.b % 5 == 0) mods |= Qt::ShiftModifier;
    if (step.b % 7 == 0) mods |= Qt::ControlModifier;
    const bool editor0 = g.EditorMode();
    QLineEdit* editor = g.viewport()->findChild<QLineEdit*>();
    // With the editor open, keys go to its line edit, not to the grid.
    QWidget* target = editor0 && editor ? static_cast<QWidget*>(editor) : static_cast<QWidget*>(&g);
    QTest::keyClick(target, kKeys[key].key, mods);
    w.Settle();
    // While editing, only Up and Down are predicted; the other keys leave here. PageUp and
    // PageDown get past this test but no prediction below.
    if (!w.log.empty() || (editor0 && (key < 2 || key > 5))) return;
    // Where the base's keys lead when nothing fails.
    int c = run.col0, r = run.row0;
    const int lastCol = g.ColCount() - 1, lastRow = g.RowCount() - 1;
    switch (key) {
    case 0: --c; break;
    case 1: ++c; break;
    case 2: --r; break;
    case 3: ++r; break;
    // Home goes to the first data column, and with Ctrl also to the first data row. End goes to
    // the last column, and with Ctrl to the last row.
    case 6: c = run.fixedCols; if (mods & Qt::ControlModifier) r = g.FixedRows(); break;
    case 7: c = lastCol; if (mods & Qt::ControlModifier) r = lastRow; break;
    // Keys without a predicted target are not checked.
    default: c = -1; break;
    }
    if (c >= 0) {
        // Arrows stop at the edges: Left in the first data column, with 1 fixed column, gives c =
        // 0, which clamps back to 1.
        c = std::clamp(c, run.fixedCols, lastCol);
        r = std::clamp(r, g.FixedRows(), lastRow);
        run.check(g.Col() == c && g.Row() == r, "keys move the current cell",
                  QString("from (%1, %2) to (%3, %4), expected (%5, %6)").arg(run.col0).arg(run.row0).arg(g.Col()).arg(g.Row()).arg(c).arg(r));
    }
}

QString ScrollText(const Step& s) {
    static const char* const how[] = {"TopRow :=", "LeftCol :=", "wheel", "vertical bar :="};
    return QString("scroll: %1 %2").arg(how[s.a % 4]).arg(s.b % 64);
}
void Scroll(StepRun& run, const Step& step) {
    World& w = run.world;
    SoakGrid& g = run.grid;
    const int n = static_cast<int>(step.b % 64);
    switch (step.a % 4) {
    // The modulo keeps TopRow within the row count, and LeftCol below within the column count.
    case 0: run.ExpectHost(w.Host([&] { g.SetTopRow(n % g.RowCount()); }), std::nullopt); break;
    case 1: run.ExpectHost(w.Host([&] { g.SetLeftCol(n % g.ColCount()); }), std::nullopt); break;
    case 2: {
        // Odd n scrolls up one notch of 120, even n down two notches.
        QWheelEvent wheel(QPointF(10, 10), g.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, n % 2 ? 120 : -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g.viewport(), &wheel);
        break;
    }
    default: g.verticalScrollBar()->setValue(n); break;
    }
    w.Settle();
    // No form of scrolling may change the current cell.
    run.check(run.Unmoved(), "scrolling moves nothing", "");
}

QString ResizeText(const Step& s) { return QString("resize to %1 x %2").arg(150 + s.a % 750).arg(80 + s.b % 420); }
void Resize(StepRun& run, const Step& step) {
    // Widths run from 150 to 899 and heights from 80 to 499.
    run.grid.resize(150 + static_cast<int>(step.a % 750), 80 + static_cast<int>(step.b % 420));
    run.world.Settle();
    run.check(run.Unmoved(), "resizing moves nothing", "");
}

// ---- host code that reconfigures the grid -------------------------------------

QString SetKeysText(const Step& s) {
    static const char* const how[] = {"the right names", "the right names with blank entries",
                                      "the right names in lower case", "an unknown name added",
                                      "the last name dropped", "names with surrounding blanks"};
    // Variant 0 sets all three lists, so its wording names all three.
    if (KeyVariant(s.b) == 0) return "KeyFields_X, _Y, _Z := the right names";
    return QString("KeyFields_%1 := %2").arg(kAxes[s.a % 3]).arg(how[KeyVariant(s.b)]);
}
void SetKeys(StepRun& run, const Step& step) {
    World& w = run.world;
    SoakGrid& g = run.grid;
    // The right names mend all three lists at once, as host code that reconfigures would.
    const int variant = KeyVariant(step.b);
    // Variant 0 sets all three lists. The other variants change only the list of axis a % 3.
    for (int a = 0; a < 3; ++a) {
        if (variant != 0 && a != static_cast<int>(step.a % 3)) continue;
        QStringList names = a == AxisX ? w.scenario.KeyFieldsX() : a == AxisY ? w.scenario.KeyFieldsY() : w.scenario.KeyFieldsZ();
        // at runs from 0 to the list's size and places inserted entries.
        const auto at = static_cast<int>(step.c % static_cast<std::uint32_t>(names.size() + 1));
        switch (variant) {
        // A blank of two spaces goes in at at, and an empty entry goes at the end.
        case 1: names.insert(at, "  "); names.append(""); break;
        case 2: for (QString& n : names) n = n.toLower(); break;
        case 3: names.insert(at, "Nope"); break;
        case 4: if (!names.isEmpty()) names.removeLast(); break;
        case 5: for (QString& n : names) n = " " + n + " "; break;
        default: break;
        }
        run.ExpectHost(w.Host([&] {
            if (a == AxisX) g.SetKeyFields_X(ToList(names));
            else if (a == AxisY) g.SetKeyFields_Y(ToList(names));
            else g.SetKeyFields_Z(ToList(names));
        }), std::nullopt);
        // clean keeps the non-blank names untrimmed, while joined trims them and ends each with
        // ";". For example, Z names " ZX1 " and " ZY1 " stay as they are in the list, and
        // LocateFields becomes "ZX1;ZY1;".
        QStringList clean, joined;
        for (const QString& n : names)
            if (!n.trimmed().isEmpty()) {
                clean << n;
                joined << n.trimmed() + ";";
            }
        const TStringList& now = a == AxisX ? g.KeyFields_X() : a == AxisY ? g.KeyFields_Y() : g.KeyFields_Z();
        run.check(now.Lines() == clean, "key lists lose their blank entries and keep the rest", now.Text());
        if (a == AxisZ)
            run.check(g.LocateFields() == joined.join(""), "LocateFields joins the trimmed Z keys", g.LocateFields());
    }
}

// VisibleField_X or _Z, which take one name and check it against an open data set.
void SetVisibleOf(StepRun& run, int a, const QString& name) {
    World& w = run.world;
    SoakGrid& g = run.grid;
    const bool isX = a == AxisX;
    std::optional<QString> want;
    const QString old = isX ? g.VisibleField_X() : g.VisibleField_Z();
    // An error is expected only when the data set is bound, open and read through its own source,
    // and the name is new, non-empty and unknown to the table. For example, "Nope" on an open X
    // raises; an empty name never does.
    if (w.Bound(a) && w.DataSet(a).Active() && w.GridSource(a) == &w.OwnSource(a) && name != old && !name.isEmpty() &&
        w.TableOf(a).Find(name) < 0)
        want = QString("%1: Field '%2' not found").arg(w.TableOf(a).name, name);
    const auto raised = w.Host([&] { isX ? g.SetVisibleField_X(name) : g.SetVisibleField_Z(name); });
    run.ExpectHost(raised, want);
    // A VisibleField_X write that raises nothing leaves two rows with one fixed.
    if (isX && !want && !raised)
        run.check(g.RowCount() == 2 && g.FixedRows() == 1, "VisibleField_X reshapes to 2 rows, 1 fixed",
                  QString("%1 rows, %2 fixed").arg(g.RowCount()).arg(g.FixedRows()));
}

QString SetVisibleXText(const Step& s) { return QString("VisibleField_X := \"%1\"").arg(kVisibleX[s.a % 8]); }
void SetVisibleX(StepRun& run, const Step& step) { SetVisibleOf(run, AxisX, kVisibleX[step.a % 8]); }

QString SetVisibleZText(const Step& s) { return QString("VisibleField_Z := \"%1\"").arg(kVisibleZ[s.a % 8]); }
void SetVisibleZ(StepRun& run, const Step& step) { SetVisibleOf(run, AxisZ, kVisibleZ[step.a % 8]); }

QString SetVisibleYText(const Step& s) {
    QStringList quoted;
    for (const QString& n : kVisibleY[s.a % 10]) quoted << "\"" + n + "\"";
    return QString("VisibleField_Y := (%1)").arg(quoted.join(", "));
}
void SetVisibleY(StepRun& run, const Step& step) {
    SoakGrid& g = run.grid;
    const QStringList& l = kVisibleY[step.a % 10];
    const auto raised = run.world.Host([&] { g.SetVisibleField_Y(ToList(l)); });
    run.ExpectHost(raised, std::nullopt);
    // Blank entries count too: ("Company", "", "Date") gives 4 columns, 3 of them fixed, and an
    // empty list gives 1 column and none fixed.
    if (!raised)
        run.check(g.ColCount() == l.size() + 1 && g.FixedCols() == l.size(), "VisibleField_Y reshapes to count + 1 columns",
                  QString("%1 columns, %2 fixed").arg(g.ColCount()).arg(g.FixedCols()));
}

QString SetSourceText(const Step& s) {
    static const char* const v[] = {"its own source", "nil", "a source without data set"};
    return QString("Source_%1 := %2").arg(kAxes[s.a % 3]).arg(v[SourceVariant(s.b)]);
}
void SetSource(StepRun& run, const Step& step) {
    World& w = run.world;
    SoakGrid& g = run.grid;
    const int a = static_cast<int>(step.a % 3);
    // Three times in five the grid gets the axis' own source, then once each nil and a source
    // without a data set.
    TDataSource* src = SourceVariant(step.b) == 0 ? &w.OwnSource(a) : SourceVariant(step.b) == 1 ? nullptr : &w.noData;
    run.ExpectHost(w.Host([&] {
        if (a == AxisX) g.SetSource_X(src);
        else if (a == AxisY) g.SetSource_Y(src);
        else g.SetSource_Z(src);
    }), std::nullopt);
}

QString SetSelectedColText(const Step& s) { return QString("SelectedCol := (pick %1)").arg(s.a % 64); }
void SetSelectedCol(StepRun& run, const Step& step) {
    // Values run from -1 to ColCount, one below and one above the valid indices.
    run.grid.SetSelectedCol(static_cast<int>(step.a % static_cast<std::uint32_t>(run.grid.ColCount() + 2)) - 1);
}

QString WriteColRowText(const Step& s) { return QString("%1 := (pick %2)").arg(s.a % 2 ? "Row" : "Col").arg(s.b % 64); }
void WriteColRow(StepRun& run, const Step& step) {
    SoakGrid& g = run.grid;
    const bool row = step.a % 2;
    const int count = row ? g.RowCount() : g.ColCount();
    // v runs from 0 to count. v == count is past the end and must raise "Grid index out of range".
    const int v = static_cast<int>(step.b % static_cast<std::uint32_t>(count + 1));
    const auto raised = run.world.Host([&] { row ? g.SetRow(v) : g.SetCol(v); });
    run.ExpectHost(raised, v == count ? std::optional<QString>("Grid index out of range") : std::nullopt);
    if (!raised) {
        // A Col write into a fixed column leaves the column unchanged; a Row write moves to any
        // row.
        const int wantCol = row ? run.col0 : (v >= run.fixedCols ? v : run.col0);
        const int wantRow = row ? v : run.row0;
        run.check(g.Col() == wantCol && g.Row() == wantRow, "Col and Row writes move unless into a fixed column",
                  QString("wrote %1 := %2, now (%3, %4)").arg(row ? "Row" : "Col").arg(v).arg(g.Col()).arg(g.Row()));
    }
}

QString SetEnabledText(const Step& s) { return s.a % 3 == 0 ? "Enabled := False" : "Enabled := True"; }
// One step in three disables the grid, which makes the mouse and key steps do nothing until it is
// enabled again.
void SetEnabled(StepRun& run, const Step& step) { run.grid.SetEnabled(step.a % 3 != 0); }

QString SetCellSizeText(const Step& s) {
    return QString("%1[pick %2] := %3").arg(s.a % 2 ? "RowHeights" : "ColWidths").arg(s.b % 64).arg(kCellSizes[s.c % 5]);
}
void SetCellSize(StepRun& run, const Step& step) {
    SoakGrid& g = run.grid;
    const bool row = step.a % 2;
    // Any existing column or row is picked, fixed ones included.
    const int index = static_cast<int>(step.b % static_cast<std::uint32_t>(row ? g.RowCount() : g.ColCount()));
    const int size = kCellSizes[step.c % 5];
    run.ExpectHost(run.world.Host([&] { row ? g.SetRowHeights(index, size) : g.SetColWidths(index, size); }), std::nullopt);
    run.world.Settle();
    run.check(run.Unmoved(), "resizing a cell moves nothing", "");
}

// ---- the table ----------------------------------------------------------------

struct StepType {
    StepKind kind;                       // the row's kind
    int weight;                          // how often GenerateSteps picks it, relative to the rest
    void (*run)(StepRun&, const Step&);  // does it, and checks on the spot what it promises
    QString (*text)(const Step&);        // how a report words it
    bool modelsOnly = false;             // drawn for model worlds only, so other seeds keep their step lists
};

// One row per step kind, in the order of StepKind. A new kind is an
// enumerator at the end of StepKind, a pair of functions above (the one that
// does it reads a, b and c against the grid as it is when it runs, so that
// any sub-list of steps still runs; the other words it), and a row here.
// Users click and type far more often than host code reconfigures the grid.
// The weights draw every seed's steps: a new row, or a changed weight, gives
// every seed a new step list.
constexpr StepType kStepTypes[] = {
    {StepKind::Activate, 8, Activate, ActivateText},
    {StepKind::Deactivate, 2, Deactivate, DeactivateText},
    {StepKind::OpenData, 5, OpenData, OpenDataText},
    {StepKind::CloseData, 1, CloseData, CloseDataText},
    {StepKind::MoveCursor, 10, MoveCursor, MoveCursorText},
    {StepKind::ClickHeader, 8, ClickHeader, ClickHeaderText},
    {StepKind::ClickCell, 12, ClickCell, ClickCellText},
    {StepKind::Key, 16, Key, KeyText},
    {StepKind::Scroll, 4, Scroll, ScrollText},
    {StepKind::Resize, 2, Resize, ResizeText},
    {StepKind::SetKeys, 4, SetKeys, SetKeysText},
    {StepKind::SetVisibleX, 2, SetVisibleX, SetVisibleXText},
    {StepKind::SetVisibleY, 2, SetVisibleY, SetVisibleYText},
    {StepKind::SetVisibleZ, 2, SetVisibleZ, SetVisibleZText},
    {StepKind::SetSource, 2, SetSource, SetSourceText},
    {StepKind::SetSelectedCol, 2, SetSelectedCol, SetSelectedColText},
    {StepKind::WriteColRow, 4, WriteColRow, WriteColRowText},
    {StepKind::EditZ, 4, EditZ, EditZText},
    {StepKind::AppendRecord, 3, AppendRecord, AppendRecordText},
    {StepKind::SetEnabled, 1, SetEnabled, SetEnabledText},
    {StepKind::SetCellSize, 2, SetCellSize, SetCellSizeText},
    {StepKind::InsertRow, 3, InsertRow, InsertRowText, true},
    {StepKind::RemoveRow, 3, RemoveRow, RemoveRowText, true},
    {StepKind::SortModel, 2, SortModel, SortModelText, true},
    {StepKind::SetModelValue, 4, SetModelValue, SetModelValueText, true},
};

// Together with the static_assert, this lets TypeOf index the table directly by the enum's value.
constexpr bool InKindOrder() {
    for (size_t i = 0; i < std::size(kStepTypes); ++i)
        if (static_cast<size_t>(kStepTypes[i].kind) != i) return false;
    return true;
}
static_assert(InKindOrder(), "kStepTypes holds one row per StepKind, in the enum's order");

const StepType& TypeOf(StepKind kind) { return kStepTypes[static_cast<size_t>(kind)]; }

}  // namespace

void Perform(StepRun& run, const Step& step) { TypeOf(step.kind).run(run, step); }

QString Describe(const Step& step) { return TypeOf(step.kind).text(step); }

// The stream is seeded differently from the scenario's. Non-model seeds give weight 0 to the
// model-only rows, so their total weight is 96, against 108 for model seeds.
std::vector<Step> GenerateSteps(std::uint64_t seed, int count) {
    Rng rng(seed ^ 0x5EED5EED5EEDull);
    const bool models = ModelWorld(seed);
    auto weight = [models](const StepType& t) { return t.modelsOnly && !models ? 0 : t.weight; };
    int total = 0;
    for (const StepType& t : kStepTypes) total += weight(t);
    std::vector<Step> steps;
    steps.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int pick = static_cast<int>(rng.Below(static_cast<std::uint32_t>(total)));
        StepKind kind = kStepTypes[0].kind;
        for (const StepType& t : kStepTypes) {
            // The pick walks the rows, subtracting each weight until it falls inside one. Pick 9
            // passes Activate (8), leaves 1, and lands on Deactivate (weight 2).
            if (pick < weight(t)) {
                kind = t.kind;
                break;
            }
            pick -= weight(t);
        }
        // Each step takes three raw draws whatever its kind; the steps read them only when they
        // run.
        steps.push_back({kind, static_cast<std::uint32_t>(rng.Next()), static_cast<std::uint32_t>(rng.Next()),
                         static_cast<std::uint32_t>(rng.Next())});
    }
    return steps;
}

}  // namespace soak
