#pragma once
// Colour and rectangle value types with the component library's arithmetic:
// TColor is $00BBGGRR, TRect's Right and Bottom lie just outside.

#include <Quadrix/Export.h>

#include <QColor>
#include <QRect>
#include <cstdint>

using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;

// System colours: the high bit marks them; they resolve through the
// application's palette at the moment they are drawn, so a dark or
// high-contrast palette reaches everything drawn in them. The other values
// are fixed colours and stay what they are under every palette.
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor cl3DDkShadow = clSystemColor | 21;  // black in the classic scheme: the fixed cells' lines
constexpr TColor cl3DLight = clSystemColor | 22;     // silver in the classic scheme: the data cells' lines

// Resolves system colours through the application palette (active group).
QUADRIX_UI_EXPORT QColor ColorToQColor(TColor color);
// The $00BBGGRR value of an RGB colour (alpha dropped).
QUADRIX_UI_EXPORT TColor QColorToColor(const QColor& color);

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    constexpr bool operator==(const TRect&) const = default;
};

constexpr TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
