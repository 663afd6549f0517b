/*
 * Builds the demo's main window from a table of stored settings. The constructor creates the
 * controls and hands each (component, setting, value) entry, in table order, to FormLoader.
 * FormLoader routes each entry by component name to a per-control applier, then links the tab
 * order and calls the grid's Loaded. Handler names in the table are mapped to member-function
 * pointers, so button clicks and grid draw events call into TFMain. Data-source references cannot
 * be bound during construction, so they are queued in pending_ until BindDataModule resolves them
 * against an existing TAppData.
 */
#include "demo/uMain.h"

#include "demo/StoredSettings.h"
#include "demo/uAppData.h"
#include <Quadrix/ui/Application.h>
#include <Quadrix/ui/Dialogs.h>
#include <Quadrix/core/StringList.h>

#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <map>

TFMain* FMain = nullptr;

namespace {

// Fixed and normal grid lines, range selection and editing; this value is what the table's Options
// entry holds.
const TGridOptions kGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goEditing};

}  // namespace

// Built once on first call and returned by reference, so every default-constructed TFMain applies
// the same entries in this order. Order matters: Position centres the window using the Width and
// Height already applied above it.
const std::vector<StoredSetting>& StoredSettings() {
    // The variant alternative of each value must match what its applier extracts with As<T>, for
    // example an int for Left and a QString for Caption, or loading throws.
    static const std::vector<StoredSetting> settings = {
        {"FMain", "Left", 148},
        {"FMain", "Top", 108},
        {"FMain", "Width", 808},
        {"FMain", "Height", 580},
        {"FMain", "Caption", QString("TQuadrix Demo")},
        {"FMain", "Color", Color{clBtnFace}},
        {"FMain", "Font", Font{"MS Sans Serif", -11, clWindowText, {}}},
        {"FMain", "Position", QString("poMainFormCenter")},
        {"FMain", "WindowState", QString("wsMaximized")},
        {"FMain", "PixelsPerInch", 96},
        {"FMain", "TextHeight", 13},

        {"Label1", "Left", 240},
        {"Label1", "Top", 16},
        {"Label1", "Width", 176},
        {"Label1", "Height", 16},
        {"Label1", "Caption", QString("quadrix@example.org")},
        {"Label1", "Font", Font{"MS Sans Serif", -13, clNavy, {fsBold}}},
        {"Label1", "ParentFont", false},

        {"Quadrix1", "Left", 16},
        {"Quadrix1", "Top", 48},
        {"Quadrix1", "Width", 1001},
        {"Quadrix1", "Height", 657},
        {"Quadrix1", "ColCount", 4},
        {"Quadrix1", "DefaultColWidth", 160},
        {"Quadrix1", "FixedCols", 3},
        {"Quadrix1", "RowCount", 2},
        {"Quadrix1", "Options", kGridOptions},
        {"Quadrix1", "TabOrder", 0},
        {"Quadrix1", "Active", false},
        {"Quadrix1", "CursorColor", Color{clBlue}},
        {"Quadrix1", "SelectedCol", 0},
        {"Quadrix1", "KeyFields_X", QStringList{"PartNo"}},
        {"Quadrix1", "KeyFields_Y", QStringList{"OrderNo"}},
        {"Quadrix1", "KeyFields_Z", QStringList{"PartNo", "OrderNo"}},
        {"Quadrix1", "Source_X", Reference{"AppData.PartSource"}},
        {"Quadrix1", "Source_Y", Reference{"AppData.OrderSource"}},
        {"Quadrix1", "Source_Z", Reference{"AppData.ItemSource"}},
        {"Quadrix1", "VisibleField_X", QString("Description")},
        {"Quadrix1", "VisibleField_Y", QStringList{"CustNo", "Company", "ShipDate"}},
        {"Quadrix1", "VisibleField_Z", QString("Qty")},
        {"Quadrix1", "ColumnCaptions", QStringList{"CustNo", "Customer", "ShipDate"}},
        {"Quadrix1", "OnFieldXDraw", Handler{"Quadrix1FieldXDraw"}},
        {"Quadrix1", "OnFieldYDraw", Handler{"Quadrix1FieldYDraw"}},
        {"Quadrix1", "OnFieldZDraw", Handler{"Quadrix1FieldZDraw"}},
        {"Quadrix1", "RowHeights", Heights{{24, 25}}},

        {"Button1", "Left", 16},
        {"Button1", "Top", 8},
        {"Button1", "Width", 75},
        {"Button1", "Height", 25},
        {"Button1", "Caption", QString("open")},
        {"Button1", "TabOrder", 1},
        {"Button1", "OnClick", Handler{"Button1Click"}},

        {"Button2", "Left", 96},
        {"Button2", "Top", 8},
        {"Button2", "Width", 75},
        {"Button2", "Height", 25},
        {"Button2", "Caption", QString("Close")},
        {"Button2", "TabOrder", 2},
        {"Button2", "OnClick", Handler{"Button2Click"}},
    };
    return settings;
}

namespace {

// Raised for an entry the window cannot apply; a typo in the table above
// must not reach a lookup's end() or an empty variant.
[[noreturn]] void BadSetting(const StoredSetting& s, const QString& why) {
    // Produces a message such as "Error reading Quadrix1.Foo: no such setting"; being noreturn
    // lets callers continue after the check without a return.
    throw EReadError(QString("Error reading %1.%2: %3").arg(s.component, s.setting, why));
}

using NotifyMethod = void (TFMain::*)(TObject*);
using DrawMethod = void (TFMain::*)(TObject*, QString&, TRect, int, int, TGridDrawState);

// A Handler entry's name is looked up here, so a new button handler must be added both to TFMain
// and to this map, or loading throws.
const std::map<QString, NotifyMethod> kNotifyHandlers = {
    {"Button1Click", &TFMain::Button1Click},
    {"Button2Click", &TFMain::Button2Click},
};
// All three draw handlers share one signature, so one map covers them; BindDrawHandler picks the
// grid event from the setting name, not from this map.
const std::map<QString, DrawMethod> kDrawHandlers = {
    {"Quadrix1FieldXDraw", &TFMain::Quadrix1FieldXDraw},
    {"Quadrix1FieldYDraw", &TFMain::Quadrix1FieldYDraw},
    {"Quadrix1FieldZDraw", &TFMain::Quadrix1FieldZDraw},
};

// Returns the value only when the variant holds exactly T; an int stored where a QString is
// expected throws rather than converting.
template <typename T>
const T& As(const StoredSetting& s) {
    const T* v = std::get_if<T>(&s.value);
    if (!v) BadSetting(s, "Invalid property value");
    return *v;
}

// Only the name, height and style reach the QFont; the Font's colour is not part of a QFont and
// goes through ApplyFontColour instead.
QFont ToQFont(const Font& f) {
    TFont font;
    font.SetName(f.name);
    font.SetHeight(f.height);
    font.SetStyle(f.style);
    return font.ToQFont();
}

// Changes only the WindowText role on a copy of the widget's palette, so every other role keeps
// its current value.
void ApplyFontColour(QWidget& w, TColor colour) {
    QPalette p = w.palette();
    p.setColor(QPalette::WindowText, ColorToQColor(colour));
    w.setPalette(p);
}

// Bounds arrive one by one, as they are stored.
bool ApplyBounds(QWidget& w, const StoredSetting& s) {
    // Changes one edge or size and writes the rect back, so Left moves the rect without resizing
    // it. For example, Left 148 followed by Width 808 spans x 148 to 955. Returns false for any
    // other setting so the caller can try its own cases.
    QRect g = w.geometry();
    if (s.setting == "Left") g.moveLeft(As<int>(s));
    else if (s.setting == "Top") g.moveTop(As<int>(s));
    else if (s.setting == "Width") g.setWidth(As<int>(s));
    else if (s.setting == "Height") g.setHeight(As<int>(s));
    else return false;
    w.setGeometry(g);
    return true;
}

}  // namespace

// Applies the stored settings to the window and its controls.
struct FormLoader {
    TFMain& form;
    // Indexed by TabOrder value; unfilled indices stay nullptr and Finish skips them.
    std::vector<QWidget*> tabOrder;  // controls by their TabOrder

    // Dispatches on the component name; an entry for a control this window does not have throws.
    void Apply(const StoredSetting& s) {
        if (s.component == "FMain") return ApplyWindow(s);
        if (s.component == "Label1") return ApplyLabel(*form.Label1, s);
        if (s.component == "Quadrix1") return ApplyGrid(*form.Quadrix1, s);
        if (s.component == "Button1") return ApplyButton(*form.Button1, s);
        if (s.component == "Button2") return ApplyButton(*form.Button2, s);
        BadSetting(s, "no control " + s.component);
    }

    void ApplyWindow(const StoredSetting& s) {
        if (ApplyBounds(form, s)) return;
        if (s.setting == "Caption") {
            form.setWindowTitle(As<QString>(s));
        } else if (s.setting == "Color") {
            QPalette p = form.palette();
            // Sets the Window role; autoFillBackground makes the widget actually paint that colour
            // behind its controls.
            p.setColor(QPalette::Window, ColorToQColor(As<Color>(s).value));
            form.setPalette(p);
            form.setAutoFillBackground(true);
        } else if (s.setting == "Font") {
            form.setFont(ToQFont(As<Font>(s)));
            ApplyFontColour(form, As<Font>(s).color);
        } else if (s.setting == "Position") {
            // poMainFormCenter on the main window itself: centred on its screen.
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                // Keeps the current size and moves the centre onto the primary screen's available
                // area; with no primary screen, the Left and Top already applied stay.
                QRect g = form.geometry();
                g.moveCenter(screen->availableGeometry().center());
                form.setGeometry(g);
            }
        } else if (s.setting == "WindowState") {
            // Any WindowState entry maximizes, whatever its value.
            form.setWindowState(Qt::WindowMaximized);  // takes effect when shown
        }
        // PixelsPerInch and TextHeight: the design was made at 96 dpi; nothing is scaled here.
    }

    void ApplyLabel(QLabel& label, const StoredSetting& s) {
        if (ApplyBounds(label, s)) return;
        if (s.setting == "Caption") {
            label.setText(As<QString>(s));
        } else if (s.setting == "Font") {
            label.setFont(ToQFont(As<Font>(s)));
            ApplyFontColour(label, As<Font>(s).color);
        }
        // ParentFont false: the font above is the label's own.
    }

    // Settings other than bounds, Caption, TabOrder and OnClick are ignored here without error, as
    // they are for the window and the label.
    void ApplyButton(QPushButton& button, const StoredSetting& s) {
        if (ApplyBounds(button, s)) return;
        if (s.setting == "Caption") {
            button.setText(As<QString>(s));
        } else if (s.setting == "TabOrder") {
            SetTabOrder(button, As<int>(s));
        } else if (s.setting == "OnClick") {
            // The name is resolved before connecting, so an unknown handler throws during
            // construction rather than at the first click.
            const NotifyMethod method = NotifyHandler(s);
            TFMain* f = &form;
            // With the form as context, the connection ends if the form is destroyed first; the
            // handler runs through Guarded with a null sender.
            QObject::connect(&button, &QPushButton::clicked, f,
                             [f, method] { Guarded([&] { (f->*method)(nullptr); }); });
        }
    }

    // Unlike the other appliers, this one throws for any grid setting it does not know.
    void ApplyGrid(TQuadrix& grid, const StoredSetting& s) {
        if (ApplyBounds(grid, s)) return;
        const QString& n = s.setting;
        if (n == "ColCount") grid.SetColCount(As<int>(s));
        else if (n == "DefaultColWidth") grid.SetDefaultColWidth(As<int>(s));
        else if (n == "FixedCols") grid.SetFixedCols(As<int>(s));
        else if (n == "RowCount") grid.SetRowCount(As<int>(s));
        else if (n == "Options") grid.SetOptions(As<TGridOptions>(s));
        else if (n == "TabOrder") SetTabOrder(grid, As<int>(s));
        else if (n == "Active") grid.SetActive(As<bool>(s));
        else if (n == "CursorColor") grid.SetCursorColor(As<Color>(s).value);
        else if (n == "SelectedCol") grid.SetSelectedCol(As<int>(s));
        // List settings are filled directly, without their setters.
        else if (n == "KeyFields_X") grid.KeyFields_X() = TStringList(As<QStringList>(s));
        else if (n == "KeyFields_Y") grid.KeyFields_Y() = TStringList(As<QStringList>(s));
        else if (n == "KeyFields_Z") grid.KeyFields_Z() = TStringList(As<QStringList>(s));
        else if (n == "VisibleField_Y") grid.VisibleField_Y() = TStringList(As<QStringList>(s));
        else if (n == "ColumnCaptions") grid.ColumnCaptions() = TStringList(As<QStringList>(s));
        // The data module does not exist yet: bound in BindDataModule.
        else if (n == "Source_X" || n == "Source_Y" || n == "Source_Z")
            form.pending_.push_back({n, As<Reference>(s).name});
        else if (n == "VisibleField_X") grid.SetVisibleField_X(As<QString>(s));
        else if (n == "VisibleField_Z") grid.SetVisibleField_Z(As<QString>(s));
        else if (n == "OnFieldXDraw" || n == "OnFieldYDraw" || n == "OnFieldZDraw") BindDrawHandler(grid, s);
        else if (n == "RowHeights") {
            // Heights are applied by index from row 0, so {24, 25} gives row 0 a height of 24 and
            // row 1 a height of 25; the RowCount of 2 is applied earlier in the table.
            const QList<int>& rows = As<Heights>(s).rows;
            for (int i = 0; i < rows.size(); ++i) grid.SetRowHeights(i, rows[i]);
        } else {
            BadSetting(s, "no such setting");
        }
    }

    // Wraps the member pointer in a lambda that captures the form, because the grid's events take
    // a plain callable. The final else assigns Z because ApplyGrid calls this only for the three
    // OnField*Draw settings.
    void BindDrawHandler(TQuadrix& grid, const StoredSetting& s) {
        const QString& name = As<Handler>(s).name;
        const auto it = kDrawHandlers.find(name);
        if (it == kDrawHandlers.end()) BadSetting(s, "no handler " + name);
        const DrawMethod method = it->second;
        TFMain* f = &form;
        auto call = [f, method](TObject* sender, QString& v, TRect r, int c, int row, TGridDrawState st) {
            (f->*method)(sender, v, r, c, row, st);
        };
        if (s.setting == "OnFieldXDraw") grid.OnFieldXDraw = call;
        else if (s.setting == "OnFieldYDraw") grid.OnFieldYDraw = call;
        else grid.OnFieldZDraw = call;
    }

    // Static because it only reads the table; throws for any name missing from kNotifyHandlers.
    static NotifyMethod NotifyHandler(const StoredSetting& s) {
        const QString& name = As<Handler>(s).name;
        const auto it = kNotifyHandlers.find(name);
        if (it == kNotifyHandlers.end()) BadSetting(s, "no handler " + name);
        return it->second;
    }

    // Grows the vector until the index exists; for example, TabOrder 2 on an empty vector resizes
    // it to 3 with two nullptr slots. A later control with the same order replaces the earlier
    // one.
    void SetTabOrder(QWidget& w, int order) {
        if (static_cast<int>(tabOrder.size()) <= order) tabOrder.resize(static_cast<size_t>(order) + 1, nullptr);
        tabOrder[static_cast<size_t>(order)] = &w;
    }

    // Chains the controls pairwise in index order, skipping gaps, so the order here is Quadrix1
    // (0), then Button1 (1), then Button2 (2). Loaded runs only after every grid setting has been
    // applied.
    void Finish() {
        QWidget* previous = nullptr;
        for (QWidget* w : tabOrder) {
            if (!w) continue;
            if (previous) QWidget::setTabOrder(previous, w);
            previous = w;
        }
        form.Quadrix1->Loaded();
    }
};

TFMain::TFMain(QWidget* parent) : TFMain(StoredSettings(), parent) {}

// The controls must exist before the loader runs, because every applier dereferences these
// pointers; their object names match the component names in the table.
TFMain::TFMain(const std::vector<StoredSetting>& settings, QWidget* parent) : QWidget(parent) {
    setObjectName("FMain");
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Quadrix1 = new TQuadrix(this);
    Quadrix1->setObjectName("Quadrix1");
    // What a screen reader calls the table; the stored settings have no such entry.
    Quadrix1->setAccessibleName("Ordered quantities");
    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(this);
    Button2->setObjectName("Button2");

    // The loader and its tab-order list live only for this constructor; only pending_ outlives it.
    FormLoader loader{*this, {}};
    for (const StoredSetting& s : settings) loader.Apply(s);
    loader.Finish();
    // When no Application object exists, the form is built but not registered.
    if (Application) Application->RegisterForm(this);
}

TFMain::~TFMain() = default;

// Resolves each queued name through a map of the module's three sources; sources.at throws
// std::out_of_range for a name that is not in the map, not EReadError. pending_ is cleared
// afterwards, so a second call binds nothing.
void TFMain::BindDataModule(TAppData& module) {
    const std::map<QString, TDataSource*> sources = {
        {"AppData.PartSource", module.PartSource},
        {"AppData.OrderSource", module.OrderSource},
        {"AppData.ItemSource", module.ItemSource},
    };
    for (const PendingReference& ref : pending_) {
        TDataSource* source = sources.at(ref.reference);
        if (ref.setting == "Source_X") Quadrix1->SetSource_X(source);
        else if (ref.setting == "Source_Y") Quadrix1->SetSource_Y(source);
        else if (ref.setting == "Source_Z") Quadrix1->SetSource_Z(source);
    }
    pending_.clear();
}

// ---- handlers -------------------------------------------------------------

void TFMain::Button1Click(TObject*) {
    // Any answer other than OK leaves the queries closed and the grid inactive.
    const int answer = MessageDlg(
        "You need to have the example database \"DBDemos\" installed \r\nto run this demo.",
        mtInformation, {mbOK, mbCancel}, 0);
    if (answer != mrOk) return;
    // All three queries are opened before the grid is activated; the widths of the three fixed
    // columns are set only after activation.
    AppData->PartQuery->Open();
    AppData->OrderQuery->Open();
    AppData->ItemQuery->Open();
    Quadrix1->SetActive(true);
    Quadrix1->SetColWidths(0, 40);
    Quadrix1->SetColWidths(1, 140);
    Quadrix1->SetColWidths(2, 80);
}

void TFMain::Button2Click(TObject*) {
    // Runs in the reverse order of Button1Click: the grid is deactivated before the queries it
    // reads are closed.
    Quadrix1->SetActive(false);
    AppData->PartQuery->Close();
    AppData->OrderQuery->Close();
    AppData->ItemQuery->Close();
}

// Colours a cell by quantity: above 30 is red, 6 to 30 is green, and below 6 is white, so a Qty of
// 12 is green. The brush and bold font are set on the grid's canvas before the fill and before
// WriteCellText draws the value over it.
void TFMain::Quadrix1FieldZDraw(TObject*, QString& _Value, TRect ARect, int ACol, int Arow,
                                TGridDrawState AState) {
    if (_Value.isEmpty()) return;
    const int n = StrToInt(_Value);
    TCanvas& canvas = Quadrix1->Canvas();
    if (n > 30)
        canvas.Brush().SetColor(clRed);
    else if (n >= 6)
        canvas.Brush().SetColor(clGreen);
    else
        canvas.Brush().SetColor(clWhite);
    canvas.Font().SetStyle({fsBold});
    canvas.FillRect(ARect);
    Quadrix1->WriteCellText(_Value, ARect, ACol, Arow, AState);
}

void TFMain::Quadrix1FieldXDraw(TObject*, QString& _Value, TRect ARect, int ACol, int ARow,
                                TGridDrawState AState) {
    // Empty part cells return without drawing; part descriptions are drawn bold.
    if (_Value.isEmpty()) return;
    Quadrix1->Canvas().Font().SetStyle({fsBold});
    Quadrix1->WriteCellText(_Value, ARect, ACol, ARow, AState);
}

void TFMain::Quadrix1FieldYDraw(TObject*, QString& _Value, TRect ARect, int ACol, int ARow,
                                TGridDrawState AState) {
    if (_Value.isEmpty()) return;
    // Only column 0 is bold; the other columns are set explicitly to no style rather than keeping
    // whatever style the canvas last had.
    Quadrix1->Canvas().Font().SetStyle(ACol == 0 ? TFontStyles{fsBold} : TFontStyles{});
    Quadrix1->WriteCellText(_Value, ARect, ACol, ARow, AState);
}
