// The folding grid under the soak: with a random aggregate and random totals,
// every shown data cell and total must be the fold of the scenario's plain Z
// rows with its keys, computed here without the grid or the data sets.
#include "Checks.h"

#include <Quadrix/core/Exceptions.h>

#include <cmath>
#include <optional>

namespace soak {

namespace {

bool IsNumberValue(const Variant& v) { return v.VarType() == TVarType::Integer || v.VarType() == TVarType::Float; }

// The fold of some values as a double, or the exact integer, and whether any record lies under it.
struct Fold {
    bool any = false;
    long count = 0;
    bool anyFloat = false;
    __int128 isum = 0;
    long double fsum = 0;
    std::optional<Variant> least, greatest;
};

void Add(Fold& f, const Variant& v) {
    f.any = true;
    if (VarIsNull(v) || v.IsUnassigned()) return;
    ++f.count;
    if (!IsNumberValue(v)) return;
    f.anyFloat = f.anyFloat || v.VarType() == TVarType::Float;
    if (v.VarType() == TVarType::Integer) f.isum += v.AsInteger();
    f.fsum += v.AsFloat();
    if (!f.least || v.AsFloat() < f.least->AsFloat()) f.least = v;
    if (!f.greatest || v.AsFloat() > f.greatest->AsFloat()) f.greatest = v;
}

// nullopt: nothing shown; else the value the grid must show.
std::optional<Variant> Result(const Fold& f, TAggregate kind) {
    if (!f.any) return std::nullopt;
    if (kind == agCount) return Variant(static_cast<std::int64_t>(f.count));
    if (f.count == 0) return std::nullopt;
    switch (kind) {
    case agSum: return f.anyFloat ? Variant(static_cast<double>(f.fsum)) : Variant(static_cast<std::int64_t>(f.isum));
    case agAverage: return Variant(static_cast<double>(f.fsum / f.count));
    case agMin: return f.least;
    case agMax: return f.greatest;
    case agFirst:
    case agCount: break;
    }
    return std::nullopt;
}

// A shown text against the value it must be: integers exactly, floats to the
// last digits a different order of adding may move.
bool Same(const QString& shown, const std::optional<Variant>& want) {
    if (!want) return shown.isEmpty();
    if (want->VarType() != TVarType::Float) return shown == want->AsString();
    bool ok = false;
    const double v = shown.toDouble(&ok);
    return ok && std::fabs(v - want->AsFloat()) <= 1e-9 * std::max(1.0, std::fabs(want->AsFloat()));
}

}  // namespace

void CheckFolds(World& w, Check& check, std::uint64_t turn) {
    SoakGrid& g = *w.grid;
    if (!g.Active() || g.EditorMode()) return;
    for (int axis : {AxisX, AxisY, AxisZ})
        if (!w.Bound(axis) || !w.DataSet(axis).Active() || w.DataSet(axis).State() == dsEdit ||
            w.GridSource(axis) != &w.OwnSource(axis))
            return;
    // Key lists that do not add up make the paint raise whatever it folds: checked elsewhere.
    if (g.KeyFields_X().Count() + g.KeyFields_Y().Count() != g.KeyFields_Z().Count()) return;
    const Table& z = w.scenario.z;
    const int valueCol = z.Find(g.VisibleField_Z());
    if (valueCol < 0) return;  // the paint raises "not found" for it, checked elsewhere
    const TAggregate kinds[] = {agSum, agCount, agMin, agMax, agAverage};
    const TAggregate kind = kinds[turn % 5];
    const bool column = (turn / 5) % 2 == 0, row = (turn / 10) % 2 == 0;
    const bool text = z.columns[static_cast<std::size_t>(valueCol)].type == ftString;
    bool allNumbers = true;
    for (const auto& r : z.rows) allNumbers = allNumbers && (VarIsNull(r[static_cast<std::size_t>(valueCol)]) || IsNumberValue(r[static_cast<std::size_t>(valueCol)]));

    auto restore = [&] {
        w.Host([&] {
            g.SetTotalsColumn(false);
            g.SetTotalsRow(false);
            g.SetAggregate_Z(agFirst);
        });
        w.Settle();
        w.log.clear();
        w.dialogs.clear();
    };
    const std::optional<QString> refused = w.Host([&] {
        g.SetAggregate_Z(kind);
        g.SetTotalsColumn(column);
        g.SetTotalsRow(row);
    });
    if (text && kind != agCount) {
        check(refused && refused->contains("'" + g.VisibleField_Z() + "'"), "a fold of a text field is refused by name",
              refused ? *refused : QString("accepted"));
        restore();
        return;
    }
    check(!refused, "a fold of a number field is accepted", refused ? *refused : QString());
    if (refused || (!allNumbers && kind != agCount)) {
        restore();
        return;
    }
    w.seenZ.clear();
    w.log.clear();
    g.Invalidate();
    g.viewport()->repaint();
    w.Settle();

    // The cells as the grid shows them: X record of each column, Y record of each row.
    const int fc = g.FixedCols(), fr = g.FixedRows();
    const int dataCols = g.ColCount() - fc - (column ? 1 : 0), dataRows = g.RowCount() - fr - (row ? 1 : 0);
    auto names = [](TStringList& list) {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i) out << list[i].trimmed();
        return out;
    };
    // The grid's key lists as steps left them.
    const QStringList kx = names(g.KeyFields_X()), ky = names(g.KeyFields_Y()), kz = names(g.KeyFields_Z());
    // An axis without key fields matches wherever it stands, even on the one
    // column or row an empty data set still shows, as a Locate with no keys does.
    auto keysOf = [](const Table& t, int recNo, const QStringList& fields, std::vector<Variant>& out) {
        if (fields.isEmpty()) return true;
        if (recNo < 1 || recNo > static_cast<int>(t.rows.size())) return false;
        for (const QString& f : fields) {
            const int c = t.Find(f);
            if (c < 0) return false;
            out.push_back(t.rows[static_cast<std::size_t>(recNo - 1)][static_cast<std::size_t>(c)]);
        }
        return true;
    };
    std::vector<std::vector<Variant>> zKeys;
    for (std::size_t r = 0; r < z.rows.size(); ++r) {
        std::vector<Variant> k;
        keysOf(z, static_cast<int>(r) + 1, kz, k);
        zKeys.push_back(std::move(k));
    }
    // A total folds the cells of records only: not that column or row.
    auto cellFold = [&](int col, int rowIndex, Fold& into, bool forTotal) {
        const int xRecNo = col - fc + 1, yRecNo = g.RecNoOfRow(rowIndex - fr + 1);
        if (forTotal && (xRecNo > static_cast<int>(w.scenario.x.rows.size()) || yRecNo < 1)) return;
        std::vector<Variant> keys;
        if (!keysOf(w.scenario.x, xRecNo, kx, keys) || !keysOf(w.scenario.y, yRecNo, ky, keys))
            return;
        for (std::size_t r = 0; r < z.rows.size(); ++r) {
            if (zKeys[r].size() != keys.size()) continue;
            bool all = true;
            for (std::size_t k = 0; all && k < keys.size(); ++k) all = KeyEqual(keys[k], zKeys[r][k]);
            if (all) Add(into, z.rows[r][static_cast<std::size_t>(valueCol)]);
        }
    };
    // A grid whose paint raises (an unknown key field, say) raises the same
    // folding: that is the whole answer then.
    bool raised = false;
    for (const LogEntry& l : w.log)
        if (l.kind == LogEntry::Raised) {
            raised = true;
            check(Documented(l.raise.text), "a fold raises documented errors only", l.raise.text);
        }
    if (raised) {
        restore();
        return;
    }
    for (int r = fr; r < g.RowCount(); ++r)
        for (int c = fc; c < g.ColCount(); ++c) {
            if (g.CellRect(c, r).IsEmpty()) continue;
            const bool totalCol = column && c == g.ColCount() - 1, totalRow = row && r == g.RowCount() - 1;
            Fold f;
            for (int cc = totalCol ? fc : c; cc <= (totalCol ? fc + dataCols - 1 : c); ++cc)
                for (int rr = totalRow ? fr : r; rr <= (totalRow ? fr + dataRows - 1 : r); ++rr) cellFold(cc, rr, f, totalCol || totalRow);
            const std::optional<Variant> want = Result(f, kind);
            QString shown;
            try {
                shown = g.ResolveCell(c, r).Text;
            } catch (const Exception& e) {
                // What the first-record paint raises for such a grid too (a key count that does not add up).
                check(Documented(e.Message()), "a folding cell raises documented errors only", CellText({c, r}) + ": " + e.Message());
                continue;
            }
            check(Same(shown, want), "every shown cell and total is the fold of its Z rows",
                  QString("kind %1, cell %2: shows \"%3\", the rows give \"%4\"")
                      .arg(kind)
                      .arg(CellText({c, r}), shown, want ? want->AsString() : QString("nothing")));
            // What the drawing events got is the same text.
            if (want && !shown.isEmpty() && w.seenZ.count({c, r}))
                check(w.seenZ.at({c, r}) == shown, "the drawing events get the fold", CellText({c, r}) + ": " + w.seenZ.at({c, r}));
            ++totals.cellsCompared;
        }
    restore();
}

}  // namespace soak
