#pragma once
// The main window's stored settings, kept as data in stored order the way a
// form designer would have saved them: each entry names a control, a setting
// and its value. TFMain applies them (uMain.h).

#include <Quadrix/core/Exceptions.h>
#include <Quadrix/ui/Canvas.h>
#include <Quadrix/ui/DrawGrid.h>
#include <Quadrix/ui/Graphics.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

struct Color { TColor value; };
struct Font { QString name; int height; TColor color; TFontStyles style; };
struct Reference { QString name; };  // a component of another module, "AppData.PartSource"
struct Handler { QString name; };    // a method of the window, bound by name
struct Heights { QList<int> rows; }; // RowHeights, from row 0
using Value = std::variant<int, bool, QString, QStringList, TGridOptions, Color, Font, Reference, Handler, Heights>;

struct StoredSetting {
    QString component;
    QString setting;
    Value value;
};

// A stored setting the window cannot apply: a control, setting, event or
// handler it does not have, or a value of the wrong kind. The text names the
// entry, as "Error reading Quadrix1.OnFieldZDraw: no handler Quadrix1FieldZDrwa".
class EReadError : public Exception { using Exception::Exception; };

// The demo window's settings.
const std::vector<StoredSetting>& StoredSettings();
