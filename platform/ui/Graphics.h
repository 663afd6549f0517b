#pragma once
/// @file
/// Colour and rectangle value types with the component library's arithmetic:
/// TColor is $00BBGGRR, TRect's Right and Bottom lie just outside.

#include <Quadrix/Export.h>

#include <QColor>
#include <QRect>
#include <cstdint>

/// A colour as $00BBGGRR, or a system colour (clSystemColor set).
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;   ///< black
constexpr TColor clRed = 0x0000FF;     ///< red
constexpr TColor clGreen = 0x008000;   ///< dark green
constexpr TColor clWhite = 0xFFFFFF;   ///< white
constexpr TColor clBlue = 0xFF0000;    ///< blue
constexpr TColor clNavy = 0x800000;    ///< navy
constexpr TColor clGray = 0x808080;    ///< grey
constexpr TColor clSilver = 0xC0C0C0;  ///< silver

/// System colours: the high bit marks them; they resolve through the
/// application's palette at the moment they are drawn, so a dark or
/// high-contrast palette reaches everything drawn in them. The other values
/// are fixed colours and stay what they are under every palette.
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clBtnFace = clSystemColor | 15;        ///< the palette's Button
constexpr TColor clWindow = clSystemColor | 5;          ///< the palette's Base
constexpr TColor clWindowText = clSystemColor | 8;      ///< the palette's Text
constexpr TColor clHighlight = clSystemColor | 13;      ///< the palette's Highlight
constexpr TColor clHighlightText = clSystemColor | 14;  ///< the palette's HighlightedText
constexpr TColor clBtnHighlight = clSystemColor | 20;   ///< the palette's Light
constexpr TColor clBtnShadow = clSystemColor | 16;      ///< the palette's Dark
constexpr TColor cl3DDkShadow = clSystemColor | 21;  ///< black in the classic scheme: the fixed cells' lines
constexpr TColor cl3DLight = clSystemColor | 22;     ///< silver in the classic scheme: the data cells' lines

/// Resolves system colours through the application palette (active group).
QUADRIX_UI_EXPORT QColor ColorToQColor(TColor color);
/// The $00BBGGRR value of an RGB colour (alpha dropped).
QUADRIX_UI_EXPORT TColor QColorToColor(const QColor& color);

/// A rectangle by its edges; Right and Bottom lie just outside it.
struct TRect {
    int Left = 0;    ///< the first column of pixels inside
    int Top = 0;     ///< the first row of pixels inside
    int Right = 0;   ///< the first column of pixels outside, to the right
    int Bottom = 0;  ///< the first row of pixels outside, below

    constexpr int Width() const { return Right - Left; }                     ///< Right - Left
    constexpr int Height() const { return Bottom - Top; }                    ///< Bottom - Top
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }  ///< no pixel inside
    /// The same rectangle as Qt spells it.
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    /// A Qt rectangle by its edges.
    static TRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    constexpr bool operator==(const TRect&) const = default;  ///< the same four edges
};

/// A TRect from its edges.
constexpr TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
