/*
 * Predicts what a repaint of the grid must show and raise by replaying its cursor moves over the
 * scenario's plain rows, with no data set touched. Simulate builds a Simulation from the grid's
 * settings, key array and each data set's open state and record number. It walks the cells in
 * paint order, positioning the X and Y cursors and locating Z. It then resolves the current cell.
 * The texts met, the located cells, the current cell's report or the first error go into an
 * Expected for the checks to compare.
 */
#include "Oracle.h"

namespace soak {

namespace {

// Thrown anywhere in the replay; Simulate catches it, so the first error ends the prediction, and
// the checks then expect exactly this one raise.
struct SimError {
    QString text;  // what the grid must raise here
};

// Replays what a paint (or the final resolution alone) does to the cursors
// and the key array, over the plain rows.
class Simulation {
public:
    // Starts from the grid's own key array and each data set's current record, so the replay
    // continues from whatever state earlier steps left.
    Simulation(const Scenario& s, const SoakGrid& g, const TDataSet* ds[3], const std::vector<int>& rowMap)
        : s_(s), g_(g), rowMap_(rowMap), keys_(g.KeyValues()) {
        for (int a = 0; a < 3; ++a) {
            open_[a] = ds[a]->Active();
            cur_[a] = ds[a]->RecNo();
        }
        const TDataSource* src[3] = {g.Source_X(), g.Source_Y(), g.Source_Z()};
        for (int a = 0; a < 3; ++a) bound_[a] = src[a] && src[a]->DataSet();
    }

    bool Bound() const { return bound_[0] && bound_[1] && bound_[2]; }

    // With 1 fixed column, column 2 moves X to record 2; with 1 fixed row, row 2 takes rowMap_[1]
    // as the Y record.
    void PositionOnCell(int c, int r) {
        if (bound_[AxisX]) setRecNo(AxisX, c - g_.FixedCols() + 1);
        const int i = r - g_.FixedRows() + 1;
        if (bound_[AxisY]) setRecNo(AxisY, i >= 1 && i <= static_cast<int>(rowMap_.size()) ? rowMap_[static_cast<size_t>(i - 1)] : 0);
    }

    // The Z record number the cell's keys find, or none.
    std::optional<int> Locate() {
        // An inactive or unbound grid locates nothing and raises nothing.
        if (!g_.Active() || !Bound()) return std::nullopt;
        const TStringList& kx = const_cast<SoakGrid&>(g_).KeyFields_X();
        const TStringList& ky = const_cast<SoakGrid&>(g_).KeyFields_Y();
        // X key values fill the array first, then Y values after them. A null value, from a closed
        // set or a cursor off its rows, ends with no match before Z's open state is looked at.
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
        // Only reached when every key had a value, so a closed Z raises only on cells whose X and
        // Y records exist.
        if (!open_[AxisZ]) throw SimError{"Z: Cannot perform this operation on a closed dataset"};
        std::vector<int> cols;
        // Empty parts between semicolons are skipped; an unknown name raises "not found" for Z.
        for (const QString& part : g_.LocateFields().split(';')) {
            const QString name = part.trimmed();
            if (!name.isEmpty()) cols.push_back(field(AxisZ, name));
        }
        if (cols.empty()) return std::nullopt;
        std::vector<Variant> want;
        if (cols.size() == 1) {
            // One locate field with an array of more than one element finds nothing rather than
            // raising.
            if (keys_.IsArray()) {
                if (keys_.ArrayHighBound() != 0) return std::nullopt;
                want.push_back(keys_.Get(0));
            } else {
                want.push_back(keys_);
            }
        } else {
            for (size_t i = 0; i < cols.size(); ++i) {
                // Several locate fields read one array element each; too few elements raise.
                if (static_cast<int>(i) > keys_.ArrayHighBound()) throw SimError{"Variant array index out of bounds"};
                want.push_back(keys_.Get(static_cast<int>(i)));
            }
        }
        // The first matching Z row wins and becomes the Z cursor, which later Text calls read.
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
        // Gives null for a closed set or a cursor outside the rows, such as record 0 of an empty
        // set.
        if (!open_[axis] || rec < 1 || rec > static_cast<int>(table(axis).rows.size())) return Variant::Null();
        return table(axis).rows[static_cast<size_t>(rec - 1)][static_cast<size_t>(f)];
    }
    void setRecNo(int axis, int n) {
        // An out-of-range or closed target leaves the cursor where it was, so the cell reads the
        // previous record.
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

}  // namespace

// fullPaint adds the whole-paint cell texts; without it only the current cell's report is
// predicted.
Expected Simulate(const World& w, bool fullPaint) {
    Expected e;
    const TDataSet* ds[3] = {&w.DataSet(AxisX), &w.DataSet(AxisY), &w.DataSet(AxisZ)};
    SoakGrid& g = *w.grid;
    Simulation sim(w.scenario, g, ds, w.rowMap);
    const int fc = g.FixedCols(), fr = g.FixedRows();
    try {
        if (fullPaint && g.Active()) {
            // The base's order: fixed corner, header rows, fixed columns, data area; each row by row.
            for (int block = 0; block < 4; ++block) {
                // Blocks 0 to 3 are the fixed corner, the header rows, the fixed columns and the
                // data area, in that order.
                const bool headerRows = block < 2, fixedCols = block == 0 || block == 2;
                for (int r = 0; r < g.RowCount(); ++r) {
                    if ((r < fr) != headerRows) continue;
                    for (int c = 0; c < g.ColCount(); ++c) {
                        if ((c < fc) != fixedCols) continue;
                        if (g.CellRect(c, r).IsEmpty()) continue;
                        if (g.EditorMode() && c == g.Col() && r == g.Row()) continue;
                        if (!sim.Bound()) continue;
                        sim.PositionOnCell(c, r);
                        if (c >= fc && r >= fr) {
                            if (sim.Locate()) {
                                e.located.insert({c, r});
                                if (!g.VisibleField_Z().isEmpty()) e.z[{c, r}] = sim.Text(AxisZ, g.VisibleField_Z());
                            }
                        } else if (c >= fc && r == 0 && !g.VisibleField_X().isEmpty()) {
                            e.x[{c, r}] = sim.Text(AxisX, g.VisibleField_X());
                        } else if (r >= fr && c < fc && c < g.VisibleField_Y().Count() &&
                                   !g.VisibleField_Y()[c].isEmpty() && sim.Count(AxisY) > 0) {
                            e.y[{c, r}] = sim.Text(AxisY, g.VisibleField_Y()[c]);
                        }
                    }
                }
            }
        }
        // Runs after the paint replay, so cursors and key array carry over from the last painted
        // cell.
        if (g.Active() && g.Enabled() && sim.Bound()) {
            sim.PositionOnCell(g.Col(), g.Row());
            if (sim.Locate() && !g.VisibleField_Z().isEmpty())
                e.select = std::make_pair(sim.Text(AxisZ, g.VisibleField_Z()), sim.Keys());
        }
    } catch (const SimError& err) {
        // The maps filled before the error remain, but the checks read only the error then.
        e.error = err.text;
    }
    return e;
}

}  // namespace soak
