#pragma once
// A small parts x orders fixture with known keys and values, and a grid bound
// to it the way the demo binds its own.
//
//            part 100 "Bolt"  part 200 "Nut"  part 300 "Gear"
// order 1001      7               31               -
// order 1002      -               -                5
// order 1003     12               -                -
// (a second item for 100/1001 with Qty 99 comes later and must never show)

#include <Quadrix/TQuadrix.h>
#include <Quadrix/ui/Application.h>
#include <Quadrix/ui/Dialogs.h>
#include <Quadrix/core/Exceptions.h>
#include <Quadrix/data/MemDataSet.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Records every dialog instead of showing it; answers OK unless told otherwise.
class DialogRecorder {
public:
    explicit DialogRecorder(int answer = IDOK) {
        SetDialogResponder([this, answer](const DialogRequest& r) {
            requests.push_back(r);
            return answer;
        });
    }
    ~DialogRecorder() { SetDialogResponder(nullptr); }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    std::vector<DialogRequest> requests;
};

// Counts paint cycles and lets tests reach the protected hooks.
class TestQuadrix : public TQuadrix {
public:
    using TQuadrix::TQuadrix;
    using TQuadrix::ClearColumnHighlight;
    using TQuadrix::DrawCell;
    using TQuadrix::LocateCell;
    using TQuadrix::NotifyFieldSelect;
    using TQuadrix::PositionOnCell;
    using TQuadrix::SelectCell;
    using TQuadrix::ToggleColumnHighlight;

    int paints = 0;      // paint cycles run
    int drawCells = 0;   // DrawCell calls
    int selectCells = 0; // SelectCell calls

protected:
    void Paint() override {
        ++paints;
        TQuadrix::Paint();
    }
    void DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState) override {
        ++drawCells;
        TQuadrix::DrawCell(ACol, ARow, ARect, AState);
    }
    bool SelectCell(int ACol, int ARow) override {
        ++selectCells;
        return TQuadrix::SelectCell(ACol, ARow);
    }
};

struct PartsOrders {
    TMemDataSet parts{"Parts"};
    TMemDataSet orders{"Orders"};
    TMemDataSet items{"Items"};
    TDataSource partSource{&parts};
    TDataSource orderSource{&orders};
    TDataSource itemSource{&items};

    PartsOrders() {
        parts.AddField("PartNo", ftInteger);
        parts.AddField("Description", ftString);
        parts.AppendRecord({100, "Bolt"});
        parts.AppendRecord({200, "Nut"});
        parts.AppendRecord({300, "Gear"});

        orders.AddField("OrderNo", ftInteger);
        orders.AddField("CustNo", ftInteger);
        orders.AddField("Company", ftString);
        orders.AddField("ShipDate", ftString);
        orders.AppendRecord({1001, 11, "Acme", "2026-01-05"});
        orders.AppendRecord({1002, 12, "Beta", "2026-02-06"});
        orders.AppendRecord({1003, 13, "Core", "2026-03-07"});

        items.AddField("PartNo", ftInteger);
        items.AddField("OrderNo", ftInteger);
        items.AddField("Qty", ftInteger);
        items.AppendRecord({100, 1001, 7});
        items.AppendRecord({200, 1001, 31});
        items.AppendRecord({300, 1002, 5});
        items.AppendRecord({100, 1003, 12});
        items.AppendRecord({100, 1001, 99});
    }
    void OpenAll() {
        parts.Open();
        orders.Open();
        items.Open();
    }
};

// Configures a grid through its setters, as code that builds one at run time would.
inline void ConfigureGrid(TQuadrix& grid, PartsOrders& data) {
    grid.SetDefaultColWidth(80);
    grid.SetKeyFields_X({"PartNo"});
    grid.SetKeyFields_Y({"OrderNo"});
    grid.SetKeyFields_Z({"PartNo", "OrderNo"});
    grid.SetSource_X(&data.partSource);
    grid.SetSource_Y(&data.orderSource);
    grid.SetSource_Z(&data.itemSource);
    grid.SetVisibleField_X("Description");
    grid.SetVisibleField_Y({"CustNo", "Company", "ShipDate"});
    grid.SetVisibleField_Z("Qty");
    grid.SetColumnCaptions({"CustNo", "Customer", "ShipDate"});
}

// A shown, bound grid over the fixture; the data sets start closed.
struct GridFixture : ::testing::Test {
    PartsOrders data;
    std::unique_ptr<TestQuadrix> grid;

    void SetUp() override {
        grid = std::make_unique<TestQuadrix>();
        grid->resize(800, 300);
        grid->Font().SetName("DejaVu Sans");
        ConfigureGrid(*grid, data);
        grid->show();
        QApplication::processEvents();
    }
    void TearDown() override { grid.reset(); }

    void OpenAndActivate() {
        data.OpenAll();
        grid->SetActive(true);
        ASSERT_TRUE(grid->Active());
        Paint();
    }
    // Runs the pending paint cycle the way Qt does, so its errors reach the
    // error reporting as they would for a user.
    void Paint() {
        grid->viewport()->repaint();
        QApplication::processEvents();
    }
    QRgb Pixel(int x, int y) const { return grid->Surface().pixel(x, y); }
    QRgb PixelIn(int col, int row, int dx, int dy) const {
        const TRect r = grid->CellRect(col, row);
        return Pixel(r.Left + dx, r.Top + dy);
    }
};

inline QRgb Rgb(TColor c) { return ColorToQColor(c).rgb(); }
