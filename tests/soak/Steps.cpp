// Step generation and the readable form of a step.
#include "Soak.h"
#include "World.h"

namespace soak {

namespace {

struct Weighted {
    StepKind kind;  // what
    int weight;     // how often, relative
};

// Users click and type far more often than host code reconfigures the grid.
const Weighted kMix[] = {
    {StepKind::Activate, 8},      {StepKind::Deactivate, 2},   {StepKind::OpenData, 5},
    {StepKind::CloseData, 1},     {StepKind::MoveCursor, 10},  {StepKind::ClickHeader, 8},
    {StepKind::ClickCell, 12},    {StepKind::Key, 16},         {StepKind::Scroll, 4},
    {StepKind::Resize, 2},        {StepKind::SetKeys, 4},      {StepKind::SetVisibleX, 2},
    {StepKind::SetVisibleY, 2},   {StepKind::SetVisibleZ, 2},  {StepKind::SetSource, 2},
    {StepKind::SetSelectedCol, 2}, {StepKind::WriteColRow, 4}, {StepKind::EditZ, 4},
    {StepKind::AppendRecord, 3},  {StepKind::SetEnabled, 1},    {StepKind::SetCellSize, 2},
};

const char* const kAxes[] = {"X", "Y", "Z"};

}  // namespace

const char* const kVisibleX[8] = {"Name", "Code", "", "name", "Nope", "Name", "Name", "Code"};
const char* const kVisibleZ[8] = {"Qty", "Note", "", "QTY", "Nope", "Qty", "Qty", "Note"};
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

std::vector<Step> GenerateSteps(std::uint64_t seed, int count) {
    Rng rng(seed ^ 0x5EED5EED5EEDull);
    int total = 0;
    for (const Weighted& w : kMix) total += w.weight;
    std::vector<Step> steps;
    steps.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int pick = static_cast<int>(rng.Below(static_cast<std::uint32_t>(total)));
        StepKind kind = kMix[0].kind;
        for (const Weighted& w : kMix) {
            if (pick < w.weight) {
                kind = w.kind;
                break;
            }
            pick -= w.weight;
        }
        steps.push_back({kind, static_cast<std::uint32_t>(rng.Next()), static_cast<std::uint32_t>(rng.Next()),
                         static_cast<std::uint32_t>(rng.Next())});
    }
    return steps;
}

// Key and variant tables shared with the runner; the text names what a step
// will do, the cell it hits is only known against the grid at run time.
extern const char* const kKeyNames[];
extern const int kKeyCount;

QString Describe(const Step& s) {
    const char* axis = kAxes[s.a % 3];
    switch (s.kind) {
    case StepKind::Activate: {
        static const char* const how[] = {"Active := True", "open X, Y, Z; Active := True",
                                          "Source_X, _Y, _Z := their own; open X, Y, Z; Active := False if active; Active := True",
                                          "Active := True"};
        return how[s.a % 4];
    }
    case StepKind::Deactivate: return "Active := False";
    case StepKind::OpenData: return QString("open %1").arg(axis);
    case StepKind::CloseData: return QString("close %1").arg(axis);
    case StepKind::MoveCursor: {
        static const char* const how[] = {"First", "Next", "RecNo :=", "Locate"};
        return QString("%1.%2 (%3) from outside").arg(kAxes[s.a % 2]).arg(how[s.b % 4]).arg(s.c % 64);
    }
    case StepKind::ClickHeader: {
        static const char* const which[] = {"fixed column", "data column", "past the last column"};
        return QString("click the header of a %1 (pick %2)").arg(which[s.a % 3]).arg(s.b % 64);
    }
    case StepKind::ClickCell: {
        if (s.c % 10 >= 8) return QString("drag from a shown cell (pick %1) to another (pick %2)").arg(s.a % 997).arg(s.b % 997);
        static const char* const how[] = {"left", "left", "left", "left", "left", "left", "right", "shift+left"};
        return QString("%1 click on a shown cell (pick %2)").arg(how[s.c % 10]).arg(s.a % 997);
    }
    case StepKind::Key: {
        const QString mods = QString(s.b % 5 == 0 ? "shift+" : "") + QString(s.b % 7 == 0 ? "ctrl+" : "");
        return QString("key %1%2").arg(mods).arg(kKeyNames[s.a % static_cast<std::uint32_t>(kKeyCount)]);
    }
    case StepKind::Scroll: {
        static const char* const how[] = {"TopRow :=", "LeftCol :=", "wheel", "vertical bar :="};
        return QString("scroll: %1 %2").arg(how[s.a % 4]).arg(s.b % 64);
    }
    case StepKind::Resize: return QString("resize to %1 x %2").arg(150 + s.a % 750).arg(80 + s.b % 420);
    case StepKind::SetKeys: {
        static const char* const how[] = {"the right names", "the right names with blank entries",
                                          "the right names in lower case", "an unknown name added",
                                          "the last name dropped", "names with surrounding blanks"};
        if (KeyVariant(s.b) == 0) return "KeyFields_X, _Y, _Z := the right names";
        return QString("KeyFields_%1 := %2").arg(axis).arg(how[KeyVariant(s.b)]);
    }
    case StepKind::SetVisibleX: return QString("VisibleField_X := \"%1\"").arg(kVisibleX[s.a % 8]);
    case StepKind::SetVisibleY: {
        QStringList quoted;
        for (const QString& n : kVisibleY[s.a % 10]) quoted << "\"" + n + "\"";
        return QString("VisibleField_Y := (%1)").arg(quoted.join(", "));
    }
    case StepKind::SetVisibleZ: return QString("VisibleField_Z := \"%1\"").arg(kVisibleZ[s.a % 8]);
    case StepKind::SetSource: {
        static const char* const v[] = {"its own source", "nil", "a source without data set"};
        return QString("Source_%1 := %2").arg(axis).arg(v[SourceVariant(s.b)]);
    }
    case StepKind::SetSelectedCol: return QString("SelectedCol := (pick %1)").arg(s.a % 64);
    case StepKind::WriteColRow:
        return QString("%1 := (pick %2)").arg(s.a % 2 ? "Row" : "Col").arg(s.b % 64);
    case StepKind::EditZ: {
        static const char* const f[] = {"Qty", "Note", "ZY1"};
        return QString("Z: RecNo := (pick %1), Edit, %2 := (pick %3), %4")
            .arg(s.a % 997).arg(f[s.b % 3]).arg(s.c % 64).arg(s.c % 5 == 0 ? "Cancel" : "Post");
    }
    case StepKind::AppendRecord: return QString("append a record to %1 (seed %2)").arg(axis).arg(s.b);
    case StepKind::SetEnabled: return s.a % 3 == 0 ? "Enabled := False" : "Enabled := True";
    case StepKind::SetCellSize: {
        static const int sizes[] = {0, 12, 40, 90, 200};
        return QString("%1[pick %2] := %3").arg(s.a % 2 ? "RowHeights" : "ColWidths").arg(s.b % 64).arg(sizes[s.c % 5]);
    }
    }
    return "?";
}

}  // namespace soak
