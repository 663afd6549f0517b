#pragma once
// The world of one run: the grid under test over the data sets of a seed's
// scenario, and the log of what the grid raised, painted and reported while a
// step ran. Steps act on it, the oracle and the checks read it.

#include "Scenario.h"
#include "Soak.h"

#include <Quadrix/TQuadrix.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/data/DataSource.h>
#include <Quadrix/data/MemDataSet.h>
#include <Quadrix/data/ModelDataSet.h>
#include <Quadrix/ui/Dialogs.h>

#include <QPoint>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace soak {

// Activation's boxes; every other box the grid opens goes to the log as a report.
inline const QString kDataErrorCaption = "Data Error";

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

struct CellKey {
    int col, row;  // grid coordinates
    bool operator<(const CellKey& o) const { return col != o.col ? col < o.col : row < o.row; }
    bool operator==(const CellKey&) const = default;
};

class World;

// The grid with a tap on the entry points Qt calls: what they raise is logged
// before the platform's net reports it.
class SoakGrid : public TQuadrix {
public:
    explicit SoakGrid(World& w) : world_(w) {}

protected:
    void Paint() override;
    bool SelectCell(int ACol, int ARow) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(int& Key, TShiftState Shift) override;
    void KeyPress(QChar& Key) override;

private:
    template <typename F>
    bool tap(bool paint, F&& f);
    World& world_;   // where the log lives
    int depth_ = 0;  // nesting of tapped entry points; only the outermost logs
};

inline TStringList ToList(const QStringList& l) { return TStringList(l); }

// The role of column 0's item that names its row for good: a sort is followed through it.
constexpr int kIdentityRole = Qt::UserRole + 1;

class World {
public:
    // The seed's scenario in data sets, the grid bound to them with the seed's
    // first settings, mostly open and active; the log starts empty.
    World(std::uint64_t seed, const Options& options);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    TDataSet& DataSet(int axis) { return *sets[axis]; }
    const TDataSet& DataSet(int axis) const { return *sets[axis]; }
    // The item model the axis' data set reads, or none in a world of memory data sets.
    QStandardItemModel* Model(int axis) const { return models[axis].get(); }
    TDataSource& OwnSource(int axis) { return axis == AxisX ? sx : axis == AxisY ? sy : sz; }
    Table& TableOf(int axis) { return axis == AxisX ? scenario.x : axis == AxisY ? scenario.y : scenario.z; }
    // The source the grid holds for the axis now, which a step may have replaced.
    TDataSource* GridSource(int axis) const {
        return axis == AxisX ? grid->Source_X() : axis == AxisY ? grid->Source_Y() : grid->Source_Z();
    }
    bool Bound(int axis) const { return GridSource(axis) && GridSource(axis)->DataSet(); }

    // Host code: what the call raises is caught and returned, and stays out of the log.
    template <typename F>
    std::optional<QString> Host(F&& f);
    // Lets queued paints and reports run.
    void Settle();
    QPoint Centre(int col, int row) const;
    // A model world's row for its model: one item per field, the identity on the first.
    static QList<QStandardItem*> ModelRow(const std::vector<Variant>& rec, int id);
    // The plain row that the model's row holds, found by identity; -1 when the plain rows lack it.
    int PlainIndex(int axis, int modelRow) const;
    // Puts the plain rows in the model's order, after the model reordered its rows.
    void FollowOrder(int axis);
    // The cells the pick accepts that have a rectangle on screen, row by row.
    std::vector<CellKey> ShownCells(bool (*pick)(const SoakGrid&, int, int)) const;

    std::vector<LogEntry> log;  // this step's raises, clean paints and reports, in order
    long stepsRun = 0;          // steps of this world so far: the same list folds the same way again
    bool wholePaint = false;    // the running paint redraws everything (the check repaint)
    int hostDepth = 0;          // inside a call made as host code: what it raises comes back to us

    Scenario scenario;                              // the seed's data as plain rows, kept in step with the data sets
    std::vector<int> ids[3];                        // per axis, the identity of each plain row, in the rows' order
    int nextId = 1;                                 // the identity the next new row gets
    std::unique_ptr<QStandardItemModel> models[3];  // in a model world (ModelWorld), what X, Y and Z read
    std::unique_ptr<TDataSet> sets[3];              // the data sets the grid reads: memory, or over the models
    TDataSource sx, sy, sz;                         // their own sources
    TDataSource noData;                             // a source with no data set
    std::vector<int> rowMap;                        // Y record per data row, from the last activation
    bool unwatched[3] = {};                         // axis went away while its shown field was empty
    std::set<QString> paintRaisedSinceClean;        // paint errors met since the last clean whole paint
    std::vector<DialogRequest> dialogs;             // every box, in order
    std::unique_ptr<SoakGrid> grid;                 // the grid under test
    std::map<CellKey, QString> seenZ, seenX, seenY; // texts the drawing events got
    std::vector<std::pair<QString, Variant>> selects;  // OnFieldSelect calls
};

template <typename F>
std::optional<QString> World::Host(F&& f) {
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

}  // namespace soak
