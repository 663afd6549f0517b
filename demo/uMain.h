#pragma once
// The demo's main window: a parts x orders grid of ordered quantities, with
// an "open" and a "Close" button.

#include <Quadrix/TQuadrix.h>

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class TAppData;
struct StoredSetting;

class TFMain : public QWidget {
    Q_OBJECT
public:
    // Creates the controls and applies the window's stored settings in their
    // stored order; the grid's Loaded runs at the end. References to the data
    // module stay pending until BindDataModule.
    explicit TFMain(QWidget* parent = nullptr);
    // The same from other settings; raises EReadError (StoredSettings.h) for
    // an entry the window cannot apply.
    explicit TFMain(const std::vector<StoredSetting>& settings, QWidget* parent = nullptr);
    ~TFMain() override;

    // Binds the references the stored settings make to the data module, in
    // stored order (Source_X, Source_Y, Source_Z).
    void BindDataModule(TAppData& module);

    QLabel* Label1 = nullptr;         // contact address
    TQuadrix* Quadrix1 = nullptr;     // the cross-tab grid
    QPushButton* Button1 = nullptr;   // "open"
    QPushButton* Button2 = nullptr;   // "Close"

    // Handlers, bound by name from the stored settings.
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Quadrix1FieldZDraw(TObject* Sender, QString& _Value, TRect ARect, int ACol, int Arow,
                            TGridDrawState AState);
    void Quadrix1FieldXDraw(TObject* Sender, QString& _Value, TRect ARect, int ACol, int ARow,
                            TGridDrawState AState);
    void Quadrix1FieldYDraw(TObject* Sender, QString& _Value, TRect ARect, int ACol, int ARow,
                            TGridDrawState AState);

private:
    struct PendingReference {
        QString setting;    // "Source_X", ...
        QString reference;  // "AppData.PartSource", ...
    };
    std::vector<PendingReference> pending_;  // references to a module not created yet, in stored order
    friend struct FormLoader;
};

// The application's main window (nullptr before it is created).
extern TFMain* FMain;
