#pragma once
/// @file
/// Shared vocabulary of the platform layer: the root object, notify events,
/// shift state and mouse buttons.

#include <Quadrix/Export.h>
#include <Quadrix/core/Set.h>

#include <QChar>
#include <functional>

/// The root of the component library's objects: what every event passes as Sender.
class QUADRIX_CORE_EXPORT TObject {
public:
    virtual ~TObject() = default;
};

/// An event that says only who sent it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

/// Keys and buttons held during a key or mouse event.
enum TShiftStateItem {
    ssShift,   ///< Shift
    ssAlt,     ///< Alt
    ssCtrl,    ///< Ctrl
    ssLeft,    ///< the left mouse button
    ssRight,   ///< the right mouse button
    ssMiddle,  ///< the middle mouse button
    ssDouble,  ///< a double click
};
/// A set of keys and buttons held.
using TShiftState = TSet<TShiftStateItem>;

/// A mouse button.
enum TMouseButton {
    mbLeft,    ///< the left button
    mbRight,   ///< the right button
    mbMiddle,  ///< the middle button
};

using TKeyEvent = std::function<void(TObject* Sender, int& Key, TShiftState Shift)>;  ///< Key: Qt::Key value
using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;  ///< Key: the character typed
/// A mouse button at client point (X, Y).
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
/// The mouse at client point (X, Y).
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
