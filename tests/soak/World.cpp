/*
 * Builds and tears down one soak run's world: a data set per axis (memory data sets, or data sets
 * over item models), the grid bound to them with settings drawn from the seed, and drawing and
 * select hooks that record what the grid showed. SoakGrid's overrides pass each Qt entry point
 * through tap, which logs what escapes the outermost call unless host code is running, so the log
 * holds only raises that reached Qt. Plain rows, identities and models are kept in step: ModelRow
 * stamps each model row with its identity, and PlainIndex and FollowOrder map the model's order
 * back onto the plain rows. The constructor settles and then clears the log and dialogs, so every
 * run starts with an empty log.
 */
#include "World.h"

#include <Quadrix/ui/Application.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>

namespace soak {

// depth_ counts nested tapped calls. On a raise it is lowered before the check, so only the
// outermost frame sees zero and logs once; the exception is then rethrown so the platform's own
// reporting still runs. A normal return passes f's result back without logging.
template <typename F>
bool SoakGrid::tap(bool paint, F&& f) {
    ++depth_;
    try {
        const bool r = f();
        --depth_;
        return r;
    } catch (const Exception& e) {
        --depth_;
        // Skipped while hostDepth is above zero: World::Host catches that raise and returns it to
        // its caller, so it must stay out of the log.
        if (depth_ == 0 && world_.hostDepth == 0) world_.log.push_back({LogEntry::Raised, {paint, e.Message()}});
        throw;
    } catch (...) {
        --depth_;
        // Anything that is not an Exception has no message to read, so it is logged under a fixed
        // text.
        if (depth_ == 0 && world_.hostDepth == 0) world_.log.push_back({LogEntry::Raised, {paint, "<foreign exception>"}});
        throw;
    }
}

// CleanPaint is logged only when TQuadrix::Paint returned normally, because a raise is rethrown
// out of tap before this line; the entry carries wholePaint, so a check can tell the check repaint
// from other paints.
void SoakGrid::Paint() {
    tap(true, [&] { TQuadrix::Paint(); return true; });
    if (depth_ == 0 && world_.hostDepth == 0) world_.log.push_back({LogEntry::CleanPaint, {world_.wholePaint, {}}});
}

// The lambda returns the base result, so the grid's own acceptance or refusal of the cell reaches
// the caller unchanged.
bool SoakGrid::SelectCell(int ACol, int ARow) {
    return tap(false, [&] { return TQuadrix::SelectCell(ACol, ARow); });
}

void SoakGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    tap(false, [&] { TQuadrix::MouseDown(Button, Shift, X, Y); return true; });
}

void SoakGrid::KeyDown(int& Key, TShiftState Shift) {
    tap(false, [&] { TQuadrix::KeyDown(Key, Shift); return true; });
}

void SoakGrid::KeyPress(QChar& Key) {
    tap(false, [&] { TQuadrix::KeyPress(Key); return true; });
}

// A null value leaves its item with no EditRole data at all rather than storing a null. rec must
// not be empty, since the identity goes on items[0] under kIdentityRole.
QList<QStandardItem*> World::ModelRow(const std::vector<Variant>& rec, int id) {
    QList<QStandardItem*> items;
    for (const Variant& v : rec) {
        auto* item = new QStandardItem;
        if (!VarIsNull(v)) item->setData(ToQVariant(v), Qt::EditRole);
        items.push_back(item);
    }
    items[0]->setData(id, kIdentityRole);
    return items;
}

// Example: with ids[axis] = {5, 6, 7} and a model row whose identity is 7, the result is 2. An
// identity not in ids[axis], as after forgetFirstZRecord drops one, gives -1.
int World::PlainIndex(int axis, int modelRow) const {
    const int id = models[axis]->item(modelRow, 0)->data(kIdentityRole).toInt();
    const auto& own = ids[axis];
    const auto it = std::find(own.begin(), own.end(), id);
    return it == own.end() ? -1 : static_cast<int>(it - own.begin());
}

// Model rows whose identity has no plain row are skipped, so rows and ids can end shorter than the
// model. It reads models[axis], so it applies only in a model world.
void World::FollowOrder(int axis) {
    auto& rows = TableOf(axis).rows;
    std::vector<std::vector<Variant>> ordered;
    std::vector<int> orderedIds;
    for (int r = 0; r < models[axis]->rowCount(); ++r)
        if (const int i = PlainIndex(axis, r); i >= 0) {
            ordered.push_back(rows[static_cast<size_t>(i)]);
            orderedIds.push_back(ids[axis][static_cast<size_t>(i)]);
        }
    rows = std::move(ordered);
    ids[axis] = std::move(orderedIds);
}

// nextId runs on across all three axes, so no two rows anywhere share an identity.
// forgetFirstZRecord trims the plain Z rows and their ids only after the data sets are filled, so
// the data still hold that record while the scenario lacks it.
World::World(std::uint64_t seed, const Options& options) : scenario(GenerateScenario(seed)) {
    for (int axis = 0; axis < 3; ++axis) {
        const Table& t = TableOf(axis);
        for (size_t i = 0; i < t.rows.size(); ++i) ids[axis].push_back(nextId++);
        if (ModelWorld(seed)) {
            models[axis] = std::make_unique<QStandardItemModel>(0, static_cast<int>(t.columns.size()));
            for (int c = 0; c < static_cast<int>(t.columns.size()); ++c)
                models[axis]->setHeaderData(c, Qt::Horizontal, t.columns[static_cast<size_t>(c)].name, Qt::DisplayRole);
            for (size_t i = 0; i < t.rows.size(); ++i) models[axis]->appendRow(ModelRow(t.rows[i], ids[axis][i]));
            auto set = std::make_unique<TModelDataSet>(t.name);
            set->SetModel(models[axis].get());
            sets[axis] = std::move(set);
        } else {
            auto set = std::make_unique<TMemDataSet>(t.name);
            for (const Column& c : t.columns) set->AddField(c.name, c.type);
            for (const auto& r : t.rows) set->AppendRecord(r);
            sets[axis] = std::move(set);
        }
        OwnSource(axis).SetDataSet(sets[axis].get());
    }
    if (options.forgetFirstZRecord && !scenario.z.rows.empty()) {
        scenario.z.rows.erase(scenario.z.rows.begin());
        ids[AxisZ].erase(ids[AxisZ].begin());
    }

    // Every box is answered IDOK and kept in dialogs; only boxes whose caption is not
    // kDataErrorCaption also enter the log as Reported.
    SetDialogResponder([this](const DialogRequest& r) {
        dialogs.push_back(r);
        if (r.caption != kDataErrorCaption) log.push_back({LogEntry::Reported, {false, r.text}});
        return IDOK;
    });

    // A generator of its own, derived from the seed, so the same seed always gives the same column
    // width, size, options and shown fields.
    Rng rng(seed * 31 + 5);
    grid = std::make_unique<SoakGrid>(*this);
    grid->Font().SetName("DejaVu Sans");
    grid->SetDefaultColWidth(50 + static_cast<int>(rng.Below(70)));
    grid->resize(200 + static_cast<int>(rng.Below(600)), 120 + static_cast<int>(rng.Below(360)));
    if (rng.Chance(50)) grid->SetOptions(grid->Options().Include(goEditing));
    grid->SetKeyFields_X(ToList(scenario.KeyFieldsX()));
    grid->SetKeyFields_Y(ToList(scenario.KeyFieldsY()));
    grid->SetKeyFields_Z(ToList(scenario.KeyFieldsZ()));
    grid->SetSource_X(&sx);
    grid->SetSource_Y(&sy);
    grid->SetSource_Z(&sz);
    grid->SetVisibleField_X("Name");
    // Below(4) gives 0 to 3, so the first 0 to 3 of the three names are taken; 0 gives an empty
    // list.
    grid->SetVisibleField_Y(ToList(QStringList{"Cust", "Company", "Date"}.mid(0, static_cast<int>(rng.Below(4)))));
    grid->SetVisibleField_Z(rng.Chance(70) ? "Qty" : "Note");
    grid->SetColumnCaptions(TStringList{"No", "Company", "Date"});
    // The Z hook only records the text; the X and Y hooks record it and then draw it themselves
    // through WriteCellText.
    grid->OnFieldDraw = [this](TObject*, QString& v, TFieldType, TRect, int c, int r, TGridDrawState) {
        seenZ[{c, r}] = v;
    };
    grid->OnFieldXDraw = [this](TObject*, QString& v, TRect rect, int c, int r, TGridDrawState st) {
        seenX[{c, r}] = v;
        grid->WriteCellText(v, rect, c, r, st);
    };
    grid->OnFieldYDraw = [this](TObject*, QString& v, TRect rect, int c, int r, TGridDrawState st) {
        seenY[{c, r}] = v;
        grid->WriteCellText(v, rect, c, r, st);
    };
    grid->OnFieldSelect = [this](TObject*, const QString& v, const Variant& keys) { selects.push_back({v, keys}); };
    grid->show();
    grid->activateWindow();
    grid->setFocus();
    // Most hosts open the data and switch the grid on before the user comes.
    if (rng.Chance(85)) {
        for (auto& set : sets) set->Open();
        if (rng.Chance(80)) {
            grid->SetActive(true);
            rowMap.clear();
            // rowMap maps data row i to Y record i, counting from 1; with no Y records it holds
            // the single entry 0.
            for (int i = 1; i <= DataSet(AxisY).RecordCount(); ++i) rowMap.push_back(i);
            if (rowMap.empty()) rowMap.push_back(0);
        }
    }
    // The set-up's queued paints and reports run here, before the clear, so they do not reach the
    // first step's log.
    Settle();
    log.clear();
    dialogs.clear();
    if (qEnvironmentVariableIsSet("SOAK_TRACE"))
        std::fprintf(stderr, "seed %llu: keys %d+%d, kinds %d %d %d %d, %zu x %zu records, %zu in Z, active %d\n",
                     static_cast<unsigned long long>(seed), scenario.keysX, scenario.keysY, int(scenario.kinds[0]),
                     int(scenario.kinds[1]), int(scenario.kinds[2]), int(scenario.kinds[3]), scenario.x.rows.size(),
                     scenario.y.rows.size(), scenario.z.rows.size(), grid->Active());
}

World::~World() {
    // The grid lets go of the sources before they go; the data sets go before their models.
    grid.reset();
    // The responder captures this, so it is removed before the world goes and later boxes cannot
    // reach a destroyed world.
    SetDialogResponder(nullptr);
}

void World::Settle() {
    // Twice: a report queued by a paint opens in the second round.
    QApplication::processEvents();
    QApplication::processEvents();
}

// Integer midpoint of the cell's rectangle: Left 10 and Right 61 give x = 35.
QPoint World::Centre(int col, int row) const {
    const TRect r = grid->CellRect(col, row);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Cells are visited row by row, left to right; those with an empty rectangle, such as zero-height
// rows, are left out even when pick accepts them.
std::vector<CellKey> World::ShownCells(bool (*pick)(const SoakGrid&, int, int)) const {
    std::vector<CellKey> cells;
    for (int r = 0; r < grid->RowCount(); ++r)
        for (int c = 0; c < grid->ColCount(); ++c)
            if (pick(*grid, c, r) && !grid->CellRect(c, r).IsEmpty()) cells.push_back({c, r});
    return cells;
}

}  // namespace soak
