// One run: the world of a seed, its steps, and the invariants after each.
#include "Soak.h"
#include "World.h"

#include <Quadrix/TQuadrix.h>
#include <Quadrix/ui/Application.h>
#include <Quadrix/data/DataSource.h>
#include <Quadrix/ui/Dialogs.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/data/MemDataSet.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace soak {

extern const char* const kKeyNames[] = {"Left", "Right", "Up", "Down", "PageUp", "PageDown", "Home",
                                        "End",  "F2",    "Enter", "Esc", "a",      "7",        "Tab"};
extern const int kKeyCount = 14;

namespace {

const Qt::Key kKeys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                         Qt::Key_Home, Qt::Key_End, Qt::Key_F2, Qt::Key_Return, Qt::Key_Escape, Qt::Key_A,
                         Qt::Key_7, Qt::Key_Tab};

const QString kDataErrorCaption = "Data Error";
const QString kSourceMissing =
    "You tried to set the grid to active, but a least one of the datasource properties is not connected to a "
    "datasource. So set check the datasource properties and then try again.";
const QString kNotOpen =
    "You tried to set the grid to active, but a least one of the datasources in not active. So set the "
    "datasources to active  and then try again.";
const QString kKeyCountText = "The number of KeyFields_X and the number of KeyFields_Y must be equal than KeyFields_Z.";

// The errors a user or host code can cause here, as the platform words them.
bool Documented(const QString& text) {
    static const QRegularExpression known(
        "^(?:[XYZ]: Field '[^']*' not found"
        "|[XYZ]: Cannot perform this operation on a closed dataset"
        "|Z: Cannot edit an empty dataset"
        "|Variant array index out of bounds"
        "|Variant is not an array"
        "|Grid index out of range)$");
    return known.match(text).hasMatch();
}

Totals totals;

struct Raise {
    bool paint;    // raised out of a paint cycle, else out of a mouse or key handler
    QString text;  // the exception's message
};

// The log of one step, in order: what the grid raised into Qt's hands, where
// a paint finished clean, and what the error reporting showed.
struct LogEntry {
    enum Kind { Raised, CleanPaint, Reported } kind;  // what happened
    Raise raise;  // Raised: the error; Reported: the text shown; CleanPaint: paint tells a whole paint
};

class World;

// The grid with a tap on the entry points Qt calls: what they raise is logged
// before the platform's net reports it.
class SoakGrid : public TQuadrix {
public:
    explicit SoakGrid(World& w) : world_(w) {}

protected:
    void Paint() override;
    bool SelectCell(int ACol, int ARow) override { return tap(false, [&] { return TQuadrix::SelectCell(ACol, ARow); }); }
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        tap(false, [&] { TQuadrix::MouseDown(Button, Shift, X, Y); return true; });
    }
    void KeyDown(int& Key, TShiftState Shift) override {
        tap(false, [&] { TQuadrix::KeyDown(Key, Shift); return true; });
    }
    void KeyPress(QChar& Key) override {
        tap(false, [&] { TQuadrix::KeyPress(Key); return true; });
    }

private:
    template <typename F>
    bool tap(bool paint, F&& f);
    World& world_;   // where the log lives
    int depth_ = 0;  // nesting of tapped entry points; only the outermost logs
};

struct CellKey {
    int col, row;  // grid coordinates
    bool operator<(const CellKey& o) const { return col != o.col ? col < o.col : row < o.row; }
    bool operator==(const CellKey&) const = default;
};

// What a paint should show, found by searching the plain rows.
struct Expected {
    std::optional<QString> error;                 // the first error the paint meets
    std::map<CellKey, QString> z, x, y;           // texts offered per cell
    std::set<CellKey> located;                    // data cells with a Z record
    std::optional<std::pair<QString, Variant>> select;  // what OnFieldSelect reports at the end
};

class World {
public:
    World(std::uint64_t seed, const Options& options);
    ~World();

    std::optional<Failure> RunStep(const Step& step);

    std::vector<LogEntry> log;  // this step's raises, clean paints and reports, in order
    bool wholePaint = false;    // the running paint redraws everything (the check repaint)
    int hostDepth = 0;          // inside a call made as host code: what it raises comes back to us

private:
    struct Check {
        std::optional<Failure>& out;  // where the first failure goes
        void operator()(bool ok, const QString& check, const QString& detail) {
            if (!ok && !out) out = Failure{-1, check, detail};
        }
    };

    TMemDataSet& dataSet(int axis) { return axis == AxisX ? x_ : axis == AxisY ? y_ : z_; }
    TDataSource& source(int axis) { return axis == AxisX ? sx_ : axis == AxisY ? sy_ : sz_; }
    Table& table(int axis) { return axis == AxisX ? s_.x : axis == AxisY ? s_.y : s_.z; }
    TDataSource* gridSource(int axis) const {
        return axis == AxisX ? grid_->Source_X() : axis == AxisY ? grid_->Source_Y() : grid_->Source_Z();
    }
    bool bound(int axis) const { return gridSource(axis) && gridSource(axis)->DataSet(); }

    // Host code: what the call raises is caught and returned.
    template <typename F>
    std::optional<QString> host(F&& f);
    void settle();
    QPoint centre(int col, int row) const;
    std::vector<CellKey> shownCells(bool (*pick)(const SoakGrid&, int, int)) const;

    Expected simulate(bool fullPaint);
    void checkAfter(Check& check);
    void checkReports(Check& check);
    void checkRepaint(Check& check);

    Scenario s_;                                    // the seed's data as plain rows, kept in step with the data sets
    TMemDataSet x_{"X"}, y_{"Y"}, z_{"Z"};          // the data sets the grid reads
    TDataSource sx_{&x_}, sy_{&y_}, sz_{&z_};       // their own sources
    TDataSource noData_;                            // a source with no data set
    std::vector<int> rowMap_;                       // Y record per data row, from the last activation
    bool unwatched_[3] = {};                        // axis went away while its shown field was empty
    std::set<QString> paintRaisedSinceClean_;       // paint errors met since the last clean whole paint
    std::vector<DialogRequest> dialogs_;            // every box, in order
    std::unique_ptr<SoakGrid> grid_;                // the grid under test
    std::map<CellKey, QString> seenZ_, seenX_, seenY_;   // texts the drawing events got
    std::vector<std::pair<QString, Variant>> selects_;    // OnFieldSelect calls
};

template <typename F>
bool SoakGrid::tap(bool paint, F&& f) {
    ++depth_;
    try {
        const bool r = f();
        --depth_;
        return r;
    } catch (const Exception& e) {
        --depth_;
        if (depth_ == 0 && world_.hostDepth == 0) world_.log.push_back({LogEntry::Raised, {paint, e.Message()}});
        throw;
    } catch (...) {
        --depth_;
        if (depth_ == 0 && world_.hostDepth == 0) world_.log.push_back({LogEntry::Raised, {paint, "<foreign exception>"}});
        throw;
    }
}

void SoakGrid::Paint() {
    tap(true, [&] { TQuadrix::Paint(); return true; });
    if (depth_ == 0 && world_.hostDepth == 0) world_.log.push_back({LogEntry::CleanPaint, {world_.wholePaint, {}}});
}

TStringList ToList(const QStringList& l) { return TStringList(l); }

World::World(std::uint64_t seed, const Options& options) : s_(GenerateScenario(seed)) {
    for (int axis = 0; axis < 3; ++axis) {
        for (const Column& c : table(axis).columns) dataSet(axis).AddField(c.name, c.type);
        for (const auto& r : table(axis).rows) dataSet(axis).AppendRecord(r);
    }
    if (options.forgetFirstZRecord && !s_.z.rows.empty()) s_.z.rows.erase(s_.z.rows.begin());

    SetDialogResponder([this](const DialogRequest& r) {
        dialogs_.push_back(r);
        if (r.caption != kDataErrorCaption) log.push_back({LogEntry::Reported, {false, r.text}});
        return IDOK;
    });

    Rng rng(seed * 31 + 5);
    grid_ = std::make_unique<SoakGrid>(*this);
    grid_->Font().SetName("DejaVu Sans");
    grid_->SetDefaultColWidth(50 + static_cast<int>(rng.Below(70)));
    grid_->resize(200 + static_cast<int>(rng.Below(600)), 120 + static_cast<int>(rng.Below(360)));
    if (rng.Chance(50)) grid_->SetOptions(grid_->Options().Include(goEditing));
    grid_->SetKeyFields_X(ToList(s_.KeyFieldsX()));
    grid_->SetKeyFields_Y(ToList(s_.KeyFieldsY()));
    grid_->SetKeyFields_Z(ToList(s_.KeyFieldsZ()));
    grid_->SetSource_X(&sx_);
    grid_->SetSource_Y(&sy_);
    grid_->SetSource_Z(&sz_);
    grid_->SetVisibleField_X("Name");
    grid_->SetVisibleField_Y(ToList(QStringList{"Cust", "Company", "Date"}.mid(0, static_cast<int>(rng.Below(4)))));
    grid_->SetVisibleField_Z(rng.Chance(70) ? "Qty" : "Note");
    grid_->SetColumnCaptions(TStringList{"No", "Company", "Date"});
    grid_->OnFieldDraw = [this](TObject*, QString& v, TFieldType, TRect, int c, int r, TGridDrawState) {
        seenZ_[{c, r}] = v;
    };
    grid_->OnFieldXDraw = [this](TObject*, QString& v, TRect rect, int c, int r, TGridDrawState st) {
        seenX_[{c, r}] = v;
        grid_->WriteCellText(v, rect, c, r, st);
    };
    grid_->OnFieldYDraw = [this](TObject*, QString& v, TRect rect, int c, int r, TGridDrawState st) {
        seenY_[{c, r}] = v;
        grid_->WriteCellText(v, rect, c, r, st);
    };
    grid_->OnFieldSelect = [this](TObject*, const QString& v, const Variant& keys) { selects_.push_back({v, keys}); };
    grid_->show();
    grid_->activateWindow();
    grid_->setFocus();
    // Most hosts open the data and switch the grid on before the user comes.
    if (rng.Chance(85)) {
        x_.Open();
        y_.Open();
        z_.Open();
        if (rng.Chance(80)) {
            grid_->SetActive(true);
            rowMap_.clear();
            for (int i = 1; i <= y_.RecordCount(); ++i) rowMap_.push_back(i);
            if (rowMap_.empty()) rowMap_.push_back(0);
        }
    }
    settle();
    log.clear();
    dialogs_.clear();
    if (qEnvironmentVariableIsSet("SOAK_TRACE"))
        std::fprintf(stderr, "seed %llu: keys %d+%d, kinds %d %d %d %d, %zu x %zu records, %zu in Z, active %d\n",
                     static_cast<unsigned long long>(seed), s_.keysX, s_.keysY, int(s_.kinds[0]), int(s_.kinds[1]),
                     int(s_.kinds[2]), int(s_.kinds[3]), s_.x.rows.size(), s_.y.rows.size(), s_.z.rows.size(),
                     grid_->Active());
}

World::~World() {
    grid_.reset();
    SetDialogResponder(nullptr);
}

template <typename F>
std::optional<QString> World::host(F&& f) {
    ++hostDepth;
    std::optional<QString> raised;
    try {
        f();
    } catch (const Exception& e) {
        raised = e.Message();
    }
    --hostDepth;
    return raised;
}

void World::settle() {
    // Twice: a report queued by a paint opens in the second round.
    QApplication::processEvents();
    QApplication::processEvents();
}

QPoint World::centre(int col, int row) const {
    const TRect r = grid_->CellRect(col, row);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

std::vector<CellKey> World::shownCells(bool (*pick)(const SoakGrid&, int, int)) const {
    std::vector<CellKey> cells;
    for (int r = 0; r < grid_->RowCount(); ++r)
        for (int c = 0; c < grid_->ColCount(); ++c)
            if (pick(*grid_, c, r) && !grid_->CellRect(c, r).IsEmpty()) cells.push_back({c, r});
    return cells;
}

// ---- the direct search ------------------------------------------------------

struct SimError {
    QString text;  // what the grid must raise here
};

// Replays what a paint (or the final resolution alone) does to the cursors
// and the key array, over the plain rows.
class Simulation {
public:
    Simulation(const Scenario& s, const SoakGrid& g, const TMemDataSet* ds[3], const std::vector<int>& rowMap)
        : s_(s), g_(g), rowMap_(rowMap), keys_(g.KeyValues()) {
        for (int a = 0; a < 3; ++a) {
            open_[a] = ds[a]->Active();
            cur_[a] = ds[a]->RecNo();
        }
        const TDataSource* src[3] = {g.Source_X(), g.Source_Y(), g.Source_Z()};
        for (int a = 0; a < 3; ++a) bound_[a] = src[a] && src[a]->DataSet();
    }

    bool Bound() const { return bound_[0] && bound_[1] && bound_[2]; }

    void PositionOnCell(int c, int r) {
        if (bound_[AxisX]) setRecNo(AxisX, c - g_.FixedCols() + 1);
        const int i = r - g_.FixedRows() + 1;
        if (bound_[AxisY]) setRecNo(AxisY, i >= 1 && i <= static_cast<int>(rowMap_.size()) ? rowMap_[static_cast<size_t>(i - 1)] : 0);
    }

    // The Z record number the cell's keys find, or none.
    std::optional<int> Locate() {
        if (!g_.Active() || !Bound()) return std::nullopt;
        const TStringList& kx = const_cast<SoakGrid&>(g_).KeyFields_X();
        const TStringList& ky = const_cast<SoakGrid&>(g_).KeyFields_Y();
        for (int i = 0; i < kx.Count(); ++i) {
            const Variant v = value(AxisX, field(AxisX, kx[i]));
            if (VarIsNull(v)) return std::nullopt;
            put(i, v);
        }
        for (int j = 0; j < ky.Count(); ++j) {
            const Variant v = value(AxisY, field(AxisY, ky[j]));
            if (VarIsNull(v)) return std::nullopt;
            put(kx.Count() + j, v);
        }
        if (!open_[AxisZ]) throw SimError{"Z: Cannot perform this operation on a closed dataset"};
        std::vector<int> cols;
        for (const QString& part : g_.LocateFields().split(';')) {
            const QString name = part.trimmed();
            if (!name.isEmpty()) cols.push_back(field(AxisZ, name));
        }
        if (cols.empty()) return std::nullopt;
        std::vector<Variant> want;
        if (cols.size() == 1) {
            if (keys_.IsArray()) {
                if (keys_.ArrayHighBound() != 0) return std::nullopt;
                want.push_back(keys_.Get(0));
            } else {
                want.push_back(keys_);
            }
        } else {
            for (size_t i = 0; i < cols.size(); ++i) {
                if (static_cast<int>(i) > keys_.ArrayHighBound()) throw SimError{"Variant array index out of bounds"};
                want.push_back(keys_.Get(static_cast<int>(i)));
            }
        }
        for (size_t rec = 0; rec < s_.z.rows.size(); ++rec) {
            bool all = true;
            for (size_t i = 0; all && i < cols.size(); ++i)
                all = KeyEqual(s_.z.rows[rec][static_cast<size_t>(cols[i])], want[i]);
            if (all) {
                cur_[AxisZ] = static_cast<int>(rec) + 1;
                return cur_[AxisZ];
            }
        }
        return std::nullopt;
    }

    QString Text(int axis, const QString& name) { return value(axis, field(axis, name)).AsString(); }
    int Count(int axis) const { return open_[axis] ? static_cast<int>(table(axis).rows.size()) : 0; }
    const Variant& Keys() const { return keys_; }

private:
    const Table& table(int axis) const { return axis == AxisX ? s_.x : axis == AxisY ? s_.y : s_.z; }
    int field(int axis, const QString& name) const {
        const int f = table(axis).Find(name);
        if (f < 0) throw SimError{QString("%1: Field '%2' not found").arg(table(axis).name, name)};
        return f;
    }
    Variant value(int axis, int f) const {
        const int rec = cur_[axis];
        if (!open_[axis] || rec < 1 || rec > static_cast<int>(table(axis).rows.size())) return Variant::Null();
        return table(axis).rows[static_cast<size_t>(rec - 1)][static_cast<size_t>(f)];
    }
    void setRecNo(int axis, int n) {
        if (open_[axis] && n >= 1 && n <= static_cast<int>(table(axis).rows.size())) cur_[axis] = n;
    }
    void put(int i, const Variant& v) {
        if (!keys_.IsArray()) throw SimError{"Variant is not an array"};
        if (i > keys_.ArrayHighBound()) throw SimError{"Variant array index out of bounds"};
        keys_.Put(i, v);
    }

    const Scenario& s_;               // the plain rows
    const SoakGrid& g_;               // settings and shape are read from the grid
    const std::vector<int>& rowMap_;  // Y record per data row, as the soak expects it
    Variant keys_;       // the grid's key array as the replay fills it
    bool open_[3] = {};  // data set open
    bool bound_[3] = {}; // the grid's source has a data set
    int cur_[3] = {};    // cursor per data set
};

Expected World::simulate(bool fullPaint) {
    Expected e;
    const TMemDataSet* ds[3] = {&x_, &y_, &z_};
    Simulation sim(s_, *grid_, ds, rowMap_);
    const int fc = grid_->FixedCols(), fr = grid_->FixedRows();
    try {
        if (fullPaint && grid_->Active()) {
            // The base's order: fixed corner, header rows, fixed columns, data area; each row by row.
            for (int block = 0; block < 4; ++block) {
                const bool headerRows = block < 2, fixedCols = block == 0 || block == 2;
                for (int r = 0; r < grid_->RowCount(); ++r) {
                    if ((r < fr) != headerRows) continue;
                    for (int c = 0; c < grid_->ColCount(); ++c) {
                        if ((c < fc) != fixedCols) continue;
                        if (grid_->CellRect(c, r).IsEmpty()) continue;
                        if (grid_->EditorMode() && c == grid_->Col() && r == grid_->Row()) continue;
                        if (!sim.Bound()) continue;
                        sim.PositionOnCell(c, r);
                        if (c >= fc && r >= fr) {
                            if (sim.Locate()) {
                                e.located.insert({c, r});
                                if (!grid_->VisibleField_Z().isEmpty()) e.z[{c, r}] = sim.Text(AxisZ, grid_->VisibleField_Z());
                            }
                        } else if (c >= fc && r == 0 && !grid_->VisibleField_X().isEmpty()) {
                            e.x[{c, r}] = sim.Text(AxisX, grid_->VisibleField_X());
                        } else if (r >= fr && c < fc && c < grid_->VisibleField_Y().Count() &&
                                   !grid_->VisibleField_Y()[c].isEmpty() && sim.Count(AxisY) > 0) {
                            e.y[{c, r}] = sim.Text(AxisY, grid_->VisibleField_Y()[c]);
                        }
                    }
                }
            }
        }
        if (grid_->Active() && grid_->Enabled() && sim.Bound()) {
            sim.PositionOnCell(grid_->Col(), grid_->Row());
            if (sim.Locate() && !grid_->VisibleField_Z().isEmpty())
                e.select = std::make_pair(sim.Text(AxisZ, grid_->VisibleField_Z()), sim.Keys());
        }
    } catch (const SimError& err) {
        e.error = err.text;
    }
    return e;
}

// ---- invariants -------------------------------------------------------------

QString CellText(const CellKey& k) { return QString("(%1, %2)").arg(k.col).arg(k.row); }

QString Texts(const std::map<CellKey, QString>& m) {
    QStringList out;
    for (const auto& [k, v] : m) out << CellText(k) + "=\"" + v + "\"";
    return out.join(' ');
}

// The cells where two text maps differ.
QString Difference(const std::map<CellKey, QString>& want, const std::map<CellKey, QString>& got) {
    std::map<CellKey, QString> a, b;
    for (const auto& [k, v] : want)
        if (!got.count(k) || got.at(k) != v) a[k] = v;
    for (const auto& [k, v] : got)
        if (!want.count(k) || want.at(k) != v) b[k] = v;
    return "expected " + Texts(a) + " but drew " + Texts(b);
}

void World::checkReports(Check& check) {
    // Each raise that reached Qt's hands is reported once. A paint error may
    // stay quiet when it repeats one met since the last clean whole paint, or
    // while another paint error of the grid still waits for its box: a grid
    // whose every paint fails must not open box after box.
    std::vector<QString> eventRaises;          // raised by mouse and key handling, not yet reported
    std::vector<std::pair<QString, bool>> paintRaises;  // raised by paints, not yet reported; true when it may stay quiet
    QStringList unexplained;                   // reports without a raise
    for (const LogEntry& entry : log) {
        switch (entry.kind) {
        case LogEntry::CleanPaint:
            if (entry.raise.paint) paintRaisedSinceClean_.clear();
            break;
        case LogEntry::Raised: {
            const Raise& r = entry.raise;
            ++totals.errorsSeen;
            check(Documented(r.text), "documented errors only", "raised: " + r.text);
            if (!r.paint) {
                eventRaises.push_back(r.text);
                break;
            }
            bool waiting = false;
            for (const auto& p : paintRaises) waiting = waiting || !p.second;
            paintRaises.push_back({r.text, waiting || paintRaisedSinceClean_.count(r.text) > 0});
            paintRaisedSinceClean_.insert(r.text);
            break;
        }
        case LogEntry::Reported: {
            const QString& shown = entry.raise.text;
            auto same = [&](const QString& raised) { return TApplication::ErrorText(raised) == shown; };
            if (auto it = std::find_if(eventRaises.begin(), eventRaises.end(), same); it != eventRaises.end()) {
                eventRaises.erase(it);
            } else if (auto p = std::find_if(paintRaises.begin(), paintRaises.end(), [&](const auto& x) { return same(x.first); });
                       p != paintRaises.end()) {
                paintRaises.erase(p);
            } else {
                unexplained.push_back(shown);
            }
            break;
        }
        }
    }
    for (const QString& t : eventRaises) check(false, "each error reported once", "raised but never reported: " + t);
    for (const auto& [t, mayBeQuiet] : paintRaises)
        check(mayBeQuiet, "each error reported once", "a paint raised it, never reported: " + t);
    check(unexplained.empty(), "each error reported once", "reported without a raise: " + unexplained.join(" | "));
}

void World::checkRepaint(Check& check) {
    settle();
    log.clear();
    dialogs_.clear();
    seenZ_.clear();
    seenX_.clear();
    seenY_.clear();
    selects_.clear();
    grid_->Invalidate();
    const Expected e = simulate(true);
    wholePaint = true;
    grid_->viewport()->repaint();
    wholePaint = false;
    settle();
    ++totals.repaints;
    if (grid_->Active()) ++totals.activeRepaints;

    std::vector<QString> raised;
    for (const LogEntry& l : log)
        if (l.kind == LogEntry::Raised && l.raise.paint) raised.push_back(l.raise.text);
    if (e.error) {
        check(raised.size() == 1 && raised[0] == *e.error, "a failing paint raises its error",
              "expected \"" + *e.error + "\", raised: " + QStringList(raised.begin(), raised.end()).join(" | "));
        checkReports(check);
        return;
    }
    check(raised.empty(), "a clean paint raises nothing", "raised: " + QStringList(raised.begin(), raised.end()).join(" | "));
    checkReports(check);
    if (!grid_->Active()) {
        check(seenZ_.empty() && seenX_.empty() && seenY_.empty() && selects_.empty(), "an inactive grid draws nothing",
              "drew " + Texts(seenZ_) + Texts(seenX_) + Texts(seenY_));
        return;
    }
    ++totals.cleanActiveRepaints;
    totals.cellsCompared += static_cast<long>(e.z.size());
    check(seenZ_ == e.z, "data cells show the first Z record with their keys", Difference(e.z, seenZ_));
    check(seenX_ == e.x, "headers show the X records", Difference(e.x, seenX_));
    check(seenY_ == e.y, "fixed columns show the Y records", Difference(e.y, seenY_));
    if (e.select) {
        check(selects_.size() == 1 && selects_[0].first == e.select->first && selects_[0].second == e.select->second,
              "a repaint reports the current cell once",
              QString("expected \"%1\", got %2 reports%3")
                  .arg(e.select->first)
                  .arg(selects_.size())
                  .arg(selects_.empty() ? QString() : ", first \"" + selects_[0].first + "\""));
    } else {
        check(selects_.empty(), "a repaint reports the current cell once",
              QString("the current cell has no Z record, yet %1 reports").arg(selects_.size()));
    }

    // The picture: no stale text in cells without one, text where there is one,
    // and the highlight colours of the selected column.
    const QImage& img = grid_->Surface();
    const int vw = grid_->viewport()->width(), vh = grid_->viewport()->height();
    const int fc = grid_->FixedCols(), fr = grid_->FixedRows();
    for (int r = fr; r < grid_->RowCount(); ++r) {
        for (int c = fc; c < grid_->ColCount(); ++c) {
            const TRect rect = grid_->CellRect(c, r);
            if (rect.IsEmpty() || rect.Right > vw || rect.Bottom > vh || rect.Width() < 8 || rect.Height() < 8) continue;
            if (grid_->EditorMode() && c == grid_->Col() && r == grid_->Row()) continue;
            const CellKey k{c, r};
            const QRgb bg = img.pixel(rect.Left + 2, rect.Top + 2);
            bool uniform = true;
            for (int py = rect.Top + 2; uniform && py < rect.Bottom - 2; ++py)
                for (int px = rect.Left + 2; uniform && px < rect.Right - 2; ++px) uniform = img.pixel(px, py) == bg;
            const bool hasText = e.z.count(k) && !e.z.at(k).isEmpty();
            check(uniform != hasText, "the picture matches the texts",
                  QString("cell %1 %2").arg(CellText(k), hasText ? "shows no text for \"" + e.z.at(k) + "\"" : "shows text it has not"));
            // A grid with an unbound axis draws nothing, highlight included.
            const bool drawn = bound(AxisX) && bound(AxisY) && bound(AxisZ);
            if (drawn && grid_->SelectedCol() > 0 && c == grid_->SelectedCol()) {
                if (!e.located.count(k))
                    check(bg == qRgb(0xD0, 0xD0, 0xD0), "the highlight colours", "no record, not D0D0D0 at " + CellText(k));
                else if (e.z.count(k))
                    check(bg == qRgb(0xA0, 0xA0, 0xA0), "the highlight colours", "a record, not A0A0A0 at " + CellText(k));
            }
            if (drawn && grid_->IsActiveControl() && c == grid_->Col() && r == grid_->Row())
                check(img.pixel(rect.Left + 1, rect.Top + 1) == ColorToQColor(grid_->CursorColor()).rgb(),
                      "the focused cell has the cursor frame", CellText(k));
        }
    }
}

void World::checkAfter(Check& check) {
    check(grid_->Col() >= 0 && grid_->Col() < grid_->ColCount() && grid_->Row() >= 0 && grid_->Row() < grid_->RowCount(),
          "the current cell lies inside the grid",
          QString("(%1, %2) in %3 x %4").arg(grid_->Col()).arg(grid_->Row()).arg(grid_->ColCount()).arg(grid_->RowCount()));
    check(grid_->FixedCols() >= grid_->ColCount() || grid_->Col() >= grid_->FixedCols(),
          "the current cell is never in a fixed column",
          QString("column %1 with %2 fixed").arg(grid_->Col()).arg(grid_->FixedCols()));
    const TGridRect sel = grid_->Selection();
    check(sel.Left <= grid_->Col() && grid_->Col() <= sel.Right && sel.Top <= grid_->Row() && grid_->Row() <= sel.Bottom &&
              sel.Left >= 0 && sel.Top >= 0 && sel.Right < grid_->ColCount() && sel.Bottom < grid_->RowCount(),
          "the selection holds the current cell and lies inside the grid",
          QString("(%1, %2)-(%3, %4)").arg(sel.Left).arg(sel.Top).arg(sel.Right).arg(sel.Bottom));
    if (grid_->Active()) {
        const QString shown[3] = {grid_->VisibleField_X(),
                                  grid_->VisibleField_Y().Count() > 0 ? grid_->VisibleField_Y()[0] : QString(),
                                  grid_->VisibleField_Z()};
        for (int a = 0; a < 3; ++a) {
            const bool open = bound(a) && gridSource(a)->DataSet()->Active();
            // The checks watch the open state, not the settings: an axis that went
            // while its shown field was empty stays unwatched until the next activation.
            if (open) unwatched_[a] = false;
            if (!open && shown[a].isEmpty()) unwatched_[a] = true;
            if (!shown[a].isEmpty() && !unwatched_[a])
                check(open, "an active grid has its shown data sets open",
                      QString("%1 is %2").arg(table(a).name, bound(a) ? "closed" : "unbound"));
        }
    }
    for (const DialogRequest& d : dialogs_)
        if (d.caption == kDataErrorCaption) check(false, "Data Error only from activation", d.text);
    checkReports(check);
}

}  // namespace

std::optional<Failure> World::RunStep(const Step& step) {
    std::optional<Failure> failure;
    Check check{failure};
    log.clear();
    dialogs_.clear();
    ++totals.steps;
    const int fc = grid_->FixedCols();
    const int col0 = grid_->Col(), row0 = grid_->Row();

    auto expectHost = [&](const std::optional<QString>& raised, const std::optional<QString>& want) {
        if (raised) {
            ++totals.errorsSeen;
            check(Documented(*raised), "documented errors only", "raised to the caller: " + *raised);
        }
        if (want) check(raised == want, "host code gets the documented error", "expected \"" + *want + "\", got \"" + raised.value_or("nothing") + "\"");
    };

    switch (step.kind) {
    case StepKind::Activate:
    case StepKind::Deactivate: {
        // Host code often mends what it broke before it switches the grid on.
        const int mend = step.kind == StepKind::Activate ? static_cast<int>(step.a % 4) : 3;
        if (mend == 2)
            expectHost(host([&] {
                grid_->SetSource_X(&sx_);
                grid_->SetSource_Y(&sy_);
                grid_->SetSource_Z(&sz_);
            }), std::nullopt);
        if (mend >= 1 && mend <= 2)
            for (int a = 0; a < 3; ++a) expectHost(host([&] { dataSet(a).Open(); }), std::nullopt);
        const bool reactivate = mend == 2 && grid_->Active() && bound(AxisX) && bound(AxisY) && bound(AxisZ);
        const bool value = step.kind == StepKind::Activate && !reactivate;
        bool before = grid_->Active();
        QString box;
        bool after = before;
        if (value != before) {
            if (!grid_->Source_X() || !grid_->Source_Y() || !grid_->Source_Z())
                box = kSourceMissing;
            else if (!bound(AxisX) || !bound(AxisY) || !bound(AxisZ))
                ;
            else if (!value)
                after = false;
            else if (!x_.Active() || !y_.Active() || !z_.Active())
                box = kNotOpen;
            else if (grid_->KeyFields_X().Count() + grid_->KeyFields_Y().Count() != grid_->KeyFields_Z().Count())
                box = kKeyCountText;
            else
                after = true;
        }
        expectHost(host([&] { grid_->SetActive(value); }), std::nullopt);
        if (reactivate) {
            // Host code that reconfigured switches the grid off and on again.
            check(!grid_->Active(), "deactivation", "still active");
            dialogs_.clear();
            before = false;
            box = !x_.Active() || !y_.Active() || !z_.Active() ? kNotOpen
                : grid_->KeyFields_X().Count() + grid_->KeyFields_Y().Count() != grid_->KeyFields_Z().Count() ? kKeyCountText
                : QString();
            after = box.isEmpty();
            expectHost(host([&] { grid_->SetActive(true); }), std::nullopt);
        }
        std::vector<QString> boxes;
        for (const DialogRequest& d : dialogs_)
            if (d.caption == kDataErrorCaption) boxes.push_back(d.text);
        check(box.isEmpty() ? boxes.empty() : boxes == std::vector<QString>{box}, "activation shows the documented Data Error",
              QString("expected \"%1\", got %2 boxes").arg(box).arg(boxes.size()));
        totals.dataErrors += static_cast<long>(boxes.size());
        std::erase_if(dialogs_, [](const DialogRequest& d) { return d.caption == kDataErrorCaption; });
        check(grid_->Active() == after, "activation", QString("Active is %1").arg(grid_->Active()));
        if (after && !before) {
            for (bool& u : unwatched_) u = false;
            const int nX = x_.RecordCount(), nY = y_.RecordCount();
            rowMap_.clear();
            for (int i = 1; i <= nY; ++i) rowMap_.push_back(i);
            if (nY == 0) rowMap_.push_back(0);
            check(grid_->ColCount() == (nX > 0 ? nX : 1) + grid_->FixedCols() && grid_->RowCount() == (nY > 0 ? nY : 1) + grid_->FixedRows(),
                  "activation sizes the grid to the records",
                  QString("%1 x %2 for %3 x %4 records").arg(grid_->ColCount()).arg(grid_->RowCount()).arg(nX).arg(nY));
            bool same = grid_->RowMapCount() == static_cast<int>(rowMap_.size());
            for (int i = 1; same && i <= grid_->RowMapCount(); ++i) same = grid_->RecNoOfRow(i) == rowMap_[static_cast<size_t>(i - 1)];
            check(same, "the row map holds the Y records in order", QString("count %1").arg(grid_->RowMapCount()));
            check(grid_->SyncMode() == TSyncMode::Following, "an activated grid follows", "");
        }
        if (!after && before)
            check(grid_->ColCount() == grid_->FixedCols() + 1 && grid_->RowCount() == 2, "deactivation shrinks the grid",
                  QString("%1 x %2").arg(grid_->ColCount()).arg(grid_->RowCount()));
        break;
    }
    case StepKind::OpenData: {
        const int a = static_cast<int>(step.a % 3);
        std::optional<QString> want;
        const QString name = a == AxisX ? grid_->VisibleField_X() : a == AxisZ ? grid_->VisibleField_Z() : QString();
        if (!dataSet(a).Active() && gridSource(a) == &source(a) && !name.isEmpty() && table(a).Find(name) < 0)
            want = QString("%1: Field '%2' not found").arg(table(a).name, name);
        expectHost(host([&] { dataSet(a).Open(); }), want);
        check(dataSet(a).Active(), "a data set opens even when a link fails", table(a).name);
        break;
    }
    case StepKind::CloseData: {
        const int a = static_cast<int>(step.a % 3);
        expectHost(host([&] { dataSet(a).Close(); }), std::nullopt);
        break;
    }
    case StepKind::MoveCursor: {
        const int a = static_cast<int>(step.a % 2);
        TMemDataSet& ds = dataSet(a);
        const auto& rows = table(a).rows;
        const bool following =
            grid_->Active() && grid_->SyncMode() == TSyncMode::Following && ds.Active() && gridSource(a) == &source(a);
        // Where the data layer's cursor contract sends the cursor, and whether the links hear of it.
        const int r0 = ds.RecNo(), count = ds.Active() ? static_cast<int>(rows.size()) : 0;
        int target = r0;
        bool notified = false;
        const int how = static_cast<int>(step.b % 4);
        const int n = static_cast<int>(step.c % static_cast<std::uint32_t>(rows.size() + 2));
        const Variant key = rows.empty() ? Variant(0) : rows[step.c % rows.size()][0];
        if (how == 0 && count > 0) target = 1, notified = true;
        if (how == 1 && r0 < count) target = r0 + 1, notified = true;
        if (how == 2 && n >= 1 && n <= count && n != r0) target = n, notified = true;
        if (how == 3 && ds.Active())
            for (int i = 0; i < count && !notified; ++i)
                if (KeyEqual(rows[static_cast<size_t>(i)][0], key)) target = i + 1, notified = true;
        const std::optional<QString> raised = host([&] {
            switch (how) {
            case 0: ds.First(); break;
            case 1: ds.Next(); break;
            case 2: ds.SetRecNo(n); break;
            default: ds.Locate(a == AxisX ? "KX1" : "KY1", key);
            }
        });
        expectHost(raised, ds.Active() || how == 2 ? std::nullopt
                                                   : std::optional<QString>(table(a).name + ": Cannot perform this operation on a closed dataset"));
        if (!following || !notified) {
            check(raised || ds.RecNo() == target, "outside moves follow the cursor contract",
                  QString("%1 on record %2, expected %3").arg(table(a).name).arg(ds.RecNo()).arg(target));
        } else if (raised) {
            check(grid_->Col() == col0 && grid_->Row() == row0, "a failed follow leaves the current cell", "");
        } else if (a == AxisX) {
            if (target <= grid_->ColCount() - fc)
                check(grid_->Col() == target + fc - 1, "a following grid follows X",
                      QString("X moved to record %1, column %2").arg(target).arg(grid_->Col()));
        } else {
            int i = 0;
            for (size_t k = 0; k < rowMap_.size() && i == 0; ++k)
                if (rowMap_[k] == target) i = static_cast<int>(k) + 1;
            if (i > 0)
                check(grid_->Row() == i + grid_->FixedRows() - 1, "a following grid follows Y",
                      QString("Y moved to record %1, row %2").arg(target).arg(grid_->Row()));
        }
        break;
    }
    case StepKind::ClickHeader: {
        if (!grid_->Enabled()) break;  // a disabled control takes no input
        const int which = static_cast<int>(step.a % 3);
        const int sel0 = grid_->SelectedCol();
        QPoint p;
        int col = -1;
        if (which < 2) {
            const auto cells = shownCells(which == 0 ? +[](const SoakGrid& g, int c, int r) { return r == 0 && c < g.FixedCols(); }
                                                     : +[](const SoakGrid& g, int c, int r) { return r == 0 && c >= g.FixedCols(); });
            if (cells.empty()) break;
            col = cells[step.b % cells.size()].col;
            p = centre(col, 0);
        } else {
            const TRect last = grid_->CellRect(grid_->ColCount() - 1, 0);
            if (last.IsEmpty() || last.Right + 4 >= grid_->viewport()->width()) break;
            p = QPoint(last.Right + 4, (last.Top + last.Bottom) / 2);
        }
        QTest::mouseClick(grid_->viewport(), step.b % 5 == 0 ? Qt::RightButton : Qt::LeftButton, {}, p);
        settle();
        if (log.empty()) {
            const int want = col > 3 ? (col == sel0 ? -1 : col) : (sel0 >= grid_->FixedCols() ? -1 : sel0);
            check(grid_->SelectedCol() == want, "a header click switches the highlight",
                  QString("column %1: SelectedCol %2 -> %3, expected %4").arg(col).arg(sel0).arg(grid_->SelectedCol()).arg(want));
            check(grid_->Col() == col0 && grid_->Row() == row0, "a header click moves nothing", "");
        }
        break;
    }
    case StepKind::ClickCell: {
        if (!grid_->Enabled()) break;  // a disabled control takes no input
        const auto cells = shownCells(+[](const SoakGrid& g, int, int r) { return r >= g.FixedRows(); });
        if (cells.empty()) break;
        const CellKey k = cells[step.a % cells.size()];
        const int how = static_cast<int>(step.c % 10);
        const int sel0 = grid_->SelectedCol();
        const bool editor0 = grid_->EditorMode();
        if (how >= 8) {
            // A drag from one shown cell to another: a mouse range selection while editing is off.
            const CellKey to = cells[step.b % cells.size()];
            QTest::mousePress(grid_->viewport(), Qt::LeftButton, {}, centre(k.col, k.row));
            QMouseEvent move(QEvent::MouseMove, centre(to.col, to.row), grid_->viewport()->mapToGlobal(centre(to.col, to.row)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(grid_->viewport(), &move);
            QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, centre(to.col, to.row));
            settle();
            if (log.empty() && k.col >= fc && !grid_->Options().Contains(goEditing)) {
                const CellKey end = to.col >= fc ? to : k;
                const TGridRect sel = grid_->Selection();
                check(grid_->Col() == end.col && grid_->Row() == end.row &&
                          sel == TGridRect{std::min(k.col, end.col), std::min(k.row, end.row), std::max(k.col, end.col),
                                           std::max(k.row, end.row)},
                      "a drag selects from the pressed cell to the last data cell",
                      QString("dragged %1 to %2, now at (%3, %4)").arg(CellText(k), CellText(to)).arg(grid_->Col()).arg(grid_->Row()));
            }
            break;
        }
        QTest::mouseClick(grid_->viewport(), how == 6 ? Qt::RightButton : Qt::LeftButton,
                          how == 7 ? Qt::ShiftModifier : Qt::KeyboardModifiers(), centre(k.col, k.row));
        settle();
        if (log.empty()) {
            const bool moves = how != 6 && k.col >= fc && (k.col != col0 || k.row != row0);
            check(grid_->Col() == (moves ? k.col : col0) && grid_->Row() == (moves ? k.row : row0),
                  "a left click on a data cell moves there, others move nothing",
                  QString("clicked %1 from (%2, %3), now (%4, %5)").arg(CellText(k)).arg(col0).arg(row0).arg(grid_->Col()).arg(grid_->Row()));
            check(grid_->SelectedCol() == (sel0 >= grid_->FixedCols() ? -1 : sel0), "a cell click clears a data column's highlight",
                  QString("SelectedCol %1 -> %2").arg(sel0).arg(grid_->SelectedCol()));
            if (how < 6 && !moves && k.col >= fc && !editor0 && grid_->Options().Contains(goEditing))
                check(grid_->EditorMode(), "a click on the current cell opens the editor", "");
        }
        break;
    }
    case StepKind::Key: {
        if (!grid_->Enabled()) break;  // a disabled control takes no input
        const int key = static_cast<int>(step.a % static_cast<std::uint32_t>(kKeyCount));
        Qt::KeyboardModifiers mods;
        if (step.b % 5 == 0) mods |= Qt::ShiftModifier;
        if (step.b % 7 == 0) mods |= Qt::ControlModifier;
        const bool editor0 = grid_->EditorMode();
        QLineEdit* editor = grid_->viewport()->findChild<QLineEdit*>();
        QWidget* target = editor0 && editor ? static_cast<QWidget*>(editor) : static_cast<QWidget*>(grid_.get());
        QTest::keyClick(target, kKeys[key], mods);
        settle();
        if (!log.empty() || (editor0 && (key < 2 || key > 5))) break;
        // Where the base's keys lead when nothing fails.
        int c = col0, r = row0;
        const int lastCol = grid_->ColCount() - 1, lastRow = grid_->RowCount() - 1;
        switch (key) {
        case 0: --c; break;
        case 1: ++c; break;
        case 2: --r; break;
        case 3: ++r; break;
        case 6: c = fc; if (mods & Qt::ControlModifier) r = grid_->FixedRows(); break;
        case 7: c = lastCol; if (mods & Qt::ControlModifier) r = lastRow; break;
        default: c = -1; break;
        }
        if (c >= 0) {
            c = std::clamp(c, fc, lastCol);
            r = std::clamp(r, grid_->FixedRows(), lastRow);
            check(grid_->Col() == c && grid_->Row() == r, "keys move the current cell",
                  QString("from (%1, %2) to (%3, %4), expected (%5, %6)").arg(col0).arg(row0).arg(grid_->Col()).arg(grid_->Row()).arg(c).arg(r));
        }
        break;
    }
    case StepKind::Scroll: {
        const int n = static_cast<int>(step.b % 64);
        switch (step.a % 4) {
        case 0: expectHost(host([&] { grid_->SetTopRow(n % grid_->RowCount()); }), std::nullopt); break;
        case 1: expectHost(host([&] { grid_->SetLeftCol(n % grid_->ColCount()); }), std::nullopt); break;
        case 2: {
            QWheelEvent wheel(QPointF(10, 10), grid_->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                              QPoint(0, n % 2 ? 120 : -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid_->viewport(), &wheel);
            break;
        }
        default: grid_->verticalScrollBar()->setValue(n); break;
        }
        settle();
        check(grid_->Col() == col0 && grid_->Row() == row0, "scrolling moves nothing", "");
        break;
    }
    case StepKind::Resize:
        grid_->resize(150 + static_cast<int>(step.a % 750), 80 + static_cast<int>(step.b % 420));
        settle();
        check(grid_->Col() == col0 && grid_->Row() == row0, "resizing moves nothing", "");
        break;
    case StepKind::SetKeys: {
        // The right names mend all three lists at once, as host code that reconfigures would.
        const int variant = KeyVariant(step.b);
        for (int a = 0; a < 3; ++a) {
            if (variant != 0 && a != static_cast<int>(step.a % 3)) continue;
            QStringList names = a == AxisX ? s_.KeyFieldsX() : a == AxisY ? s_.KeyFieldsY() : s_.KeyFieldsZ();
            const auto at = static_cast<int>(step.c % static_cast<std::uint32_t>(names.size() + 1));
            switch (variant) {
            case 1: names.insert(at, "  "); names.append(""); break;
            case 2: for (QString& n : names) n = n.toLower(); break;
            case 3: names.insert(at, "Nope"); break;
            case 4: if (!names.isEmpty()) names.removeLast(); break;
            case 5: for (QString& n : names) n = " " + n + " "; break;
            default: break;
            }
            expectHost(host([&] {
                if (a == AxisX) grid_->SetKeyFields_X(ToList(names));
                else if (a == AxisY) grid_->SetKeyFields_Y(ToList(names));
                else grid_->SetKeyFields_Z(ToList(names));
            }), std::nullopt);
            QStringList clean, joined;
            for (const QString& n : names)
                if (!n.trimmed().isEmpty()) {
                    clean << n;
                    joined << n.trimmed() + ";";
                }
            const TStringList& now = a == AxisX ? grid_->KeyFields_X() : a == AxisY ? grid_->KeyFields_Y() : grid_->KeyFields_Z();
            check(now.Lines() == clean, "key lists lose their blank entries and keep the rest", now.Text());
            if (a == AxisZ)
                check(grid_->LocateFields() == joined.join(""), "LocateFields joins the trimmed Z keys", grid_->LocateFields());
        }
        break;
    }
    case StepKind::SetVisibleX:
    case StepKind::SetVisibleZ: {
        const bool isX = step.kind == StepKind::SetVisibleX;
        const QString name = isX ? kVisibleX[step.a % 8] : kVisibleZ[step.a % 8];
        const int a = isX ? AxisX : AxisZ;
        std::optional<QString> want;
        const QString old = isX ? grid_->VisibleField_X() : grid_->VisibleField_Z();
        if (bound(a) && dataSet(a).Active() && gridSource(a) == &source(a) && name != old && !name.isEmpty() && table(a).Find(name) < 0)
            want = QString("%1: Field '%2' not found").arg(table(a).name, name);
        const auto raised = host([&] { isX ? grid_->SetVisibleField_X(name) : grid_->SetVisibleField_Z(name); });
        expectHost(raised, want);
        if (isX && !want && !raised)
            check(grid_->RowCount() == 2 && grid_->FixedRows() == 1, "VisibleField_X reshapes to 2 rows, 1 fixed",
                  QString("%1 rows, %2 fixed").arg(grid_->RowCount()).arg(grid_->FixedRows()));
        break;
    }
    case StepKind::SetVisibleY: {
        const QStringList& l = kVisibleY[step.a % 10];
        const auto raised = host([&] { grid_->SetVisibleField_Y(ToList(l)); });
        expectHost(raised, std::nullopt);
        if (!raised)
            check(grid_->ColCount() == l.size() + 1 && grid_->FixedCols() == l.size(), "VisibleField_Y reshapes to count + 1 columns",
                  QString("%1 columns, %2 fixed").arg(grid_->ColCount()).arg(grid_->FixedCols()));
        break;
    }
    case StepKind::SetSource: {
        const int a = static_cast<int>(step.a % 3);
        TDataSource* src = SourceVariant(step.b) == 0 ? &source(a) : SourceVariant(step.b) == 1 ? nullptr : &noData_;
        expectHost(host([&] {
            if (a == AxisX) grid_->SetSource_X(src);
            else if (a == AxisY) grid_->SetSource_Y(src);
            else grid_->SetSource_Z(src);
        }), std::nullopt);
        break;
    }
    case StepKind::SetSelectedCol:
        grid_->SetSelectedCol(static_cast<int>(step.a % static_cast<std::uint32_t>(grid_->ColCount() + 2)) - 1);
        break;
    case StepKind::WriteColRow: {
        const bool row = step.a % 2;
        const int count = row ? grid_->RowCount() : grid_->ColCount();
        const int v = static_cast<int>(step.b % static_cast<std::uint32_t>(count + 1));
        const auto raised = host([&] { row ? grid_->SetRow(v) : grid_->SetCol(v); });
        expectHost(raised, v == count ? std::optional<QString>("Grid index out of range") : std::nullopt);
        if (!raised) {
            const int wantCol = row ? col0 : (v >= fc ? v : col0);
            const int wantRow = row ? v : row0;
            check(grid_->Col() == wantCol && grid_->Row() == wantRow, "Col and Row writes move unless into a fixed column",
                  QString("wrote %1 := %2, now (%3, %4)").arg(row ? "Row" : "Col").arg(v).arg(grid_->Col()).arg(grid_->Row()));
        }
        break;
    }
    case StepKind::EditZ: {
        const int rec = z_.Active() && !s_.z.rows.empty() ? 1 + static_cast<int>(step.a % s_.z.rows.size()) : 0;
        const int f = static_cast<int>(step.b % 3);
        static const char* const fields[] = {"Qty", "Note", "ZY1"};
        const int idx = static_cast<int>(step.c % 64);
        const Variant value = f == 0 ? (idx % 9 == 0 ? Variant::Null() : Variant(idx))
                            : f == 1 ? Variant(QString("n%1").arg(idx))
                                     : (idx % 9 == 0 ? Variant::Null() : KeyValue(s_.kinds[2], true, idx % 12));
        const bool cancel = step.c % 5 == 0;
        bool posted = false;
        auto raised = host([&] {
            z_.SetRecNo(rec);
            z_.Edit();
            z_.FieldByName(fields[f])->SetAsVariant(value);
            if (cancel) {
                z_.Cancel();
            } else {
                posted = true;
                z_.Post();
            }
        });
        if (z_.State() == dsEdit) {
            posted = false;
            const auto again = host([&] { z_.Cancel(); });
            if (!raised) raised = again;
        }
        expectHost(raised, std::nullopt);
        // Post writes before it tells the links; a handler that fails after that leaves the write in place.
        if (posted && z_.State() == dsBrowse && rec > 0)
            s_.z.rows[static_cast<size_t>(rec - 1)][static_cast<size_t>(s_.z.Find(fields[f]))] = value;
        break;
    }
    case StepKind::AppendRecord: {
        const int a = static_cast<int>(step.a % 3);
        const std::vector<Variant> rec = GenerateRecord(s_, static_cast<Axis>(a), step.b);
        table(a).rows.push_back(rec);
        const int colsBefore = grid_->ColCount(), rowsBefore = grid_->RowCount();
        expectHost(host([&] { dataSet(a).AppendRecord(rec); }), std::nullopt);
        // A record added to the X or Y data set of an active grid shapes it
        // anew as an activation would; a Z record changes no shape.
        // The shape needs both axes open; a grid with either closed keeps its shape.
        const bool active = grid_->Active() && dataSet(a).Active() && bound(AxisX) && bound(AxisY) &&
                            gridSource(AxisX)->DataSet()->Active() && gridSource(AxisY)->DataSet()->Active();
        const bool asX = active && gridSource(AxisX)->DataSet() == &dataSet(a);
        const bool asY = active && gridSource(AxisY)->DataSet() == &dataSet(a);
        if (asX || asY) {
            const int nX = gridSource(AxisX)->DataSet()->RecordCount(), nY = gridSource(AxisY)->DataSet()->RecordCount();
            if (asY) {
                rowMap_.clear();
                for (int i = 1; i <= nY; ++i) rowMap_.push_back(i);
                if (nY == 0) rowMap_.push_back(0);
            }
            check(grid_->ColCount() == std::max(nX, 1) + grid_->FixedCols() && grid_->RowCount() == std::max(nY, 1) + grid_->FixedRows(),
                  "an added X or Y record sizes an active grid to the records, as activation does",
                  QString("%1 x %2 for %3 x %4 records").arg(grid_->ColCount()).arg(grid_->RowCount()).arg(nX).arg(nY));
        } else {
            check(grid_->ColCount() == colsBefore && grid_->RowCount() == rowsBefore, "any other added record changes no shape",
                  QString("%1 x %2, was %3 x %4").arg(grid_->ColCount()).arg(grid_->RowCount()).arg(colsBefore).arg(rowsBefore));
        }
        break;
    }
    case StepKind::SetEnabled:
        grid_->SetEnabled(step.a % 3 != 0);
        break;
    case StepKind::SetCellSize: {
        static const int sizes[] = {0, 12, 40, 90, 200};
        const bool row = step.a % 2;
        const int index = static_cast<int>(step.b % static_cast<std::uint32_t>(row ? grid_->RowCount() : grid_->ColCount()));
        const int size = sizes[step.c % 5];
        expectHost(host([&] { row ? grid_->SetRowHeights(index, size) : grid_->SetColWidths(index, size); }), std::nullopt);
        settle();
        check(grid_->Col() == col0 && grid_->Row() == row0, "resizing a cell moves nothing", "");
        break;
    }
    }
    settle();
    checkAfter(check);
    if (!failure) checkRepaint(check);
    if (qEnvironmentVariableIsSet("SOAK_TRACE"))
        std::fprintf(stderr, "%-60s active %d  %dx%d  fixed %d  cur (%d, %d)  cells %zu  raised %zu %s\n",
                     qPrintable(Describe(step)), grid_->Active(), grid_->ColCount(), grid_->RowCount(),
                     grid_->FixedCols(), grid_->Col(), grid_->Row(), seenZ_.size(), log.size(),
                     log.empty() || log[0].kind == LogEntry::CleanPaint ? "" : qPrintable(log[0].raise.text));
    return failure;
}

std::optional<Failure> Run(std::uint64_t seed, const std::vector<Step>& steps, const Options& options) {
    World world(seed, options);
    for (size_t i = 0; i < steps.size(); ++i) {
        if (auto f = world.RunStep(steps[i])) {
            f->step = static_cast<int>(i);
            return f;
        }
    }
    return std::nullopt;
}

std::vector<Step> Shrink(std::uint64_t seed, std::vector<Step> steps, const Failure& failure, const Options& options) {
    // Nothing after the failing step matters.
    if (failure.step >= 0 && failure.step + 1 < static_cast<int>(steps.size())) steps.resize(static_cast<size_t>(failure.step) + 1);
    auto stillFails = [&](const std::vector<Step>& candidate) {
        const auto f = Run(seed, candidate, options);
        return f && f->check == failure.check;
    };
    // Chunks from half the list down to single steps; a chunk that can go, goes.
    for (size_t chunk = std::max<size_t>(1, steps.size() / 2); chunk >= 1; chunk /= 2) {
        bool removed = true;
        while (removed) {
            removed = false;
            for (size_t start = 0; start < steps.size();) {
                std::vector<Step> candidate = steps;
                const size_t end = std::min(steps.size(), start + chunk);
                candidate.erase(candidate.begin() + static_cast<long>(start), candidate.begin() + static_cast<long>(end));
                if (!candidate.empty() && stillFails(candidate)) {
                    steps = std::move(candidate);
                    removed = true;
                } else {
                    start += chunk;
                }
            }
        }
        if (chunk == 1) break;
    }
    return steps;
}

QString Report(std::uint64_t seed, const std::vector<Step>& steps, const Failure& failure) {
    QString out = QString("soak seed %1 fails \"%2\" after step %3 of %4:\n  %5\nsteps:\n")
                      .arg(seed).arg(failure.check).arg(failure.step + 1).arg(steps.size()).arg(failure.detail);
    for (size_t i = 0; i < steps.size(); ++i) out += QString("  %1. %2\n").arg(i + 1).arg(Describe(steps[i]));
    return out;
}

const Totals& RunTotals() { return totals; }

}  // namespace soak
