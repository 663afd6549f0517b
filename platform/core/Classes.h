#pragma once
// Shared vocabulary of the platform layer: the root object, notify events,
// shift state and mouse buttons.

#include <Quadrix/Export.h>
#include <Quadrix/core/Set.h>

#include <QChar>
#include <functional>

class QUADRIX_CORE_EXPORT TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TKeyEvent = std::function<void(TObject* Sender, int& Key, TShiftState Shift)>;  // Key: Qt::Key value
using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
