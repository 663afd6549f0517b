#pragma once
/// @file
/// A drawing canvas in the component library's terms (brush, font, pen, and
/// rectangle operations on TRect), drawing onto a surface image of its owner's.
/// Every operation paints at once and tells the owner which pixels changed, so
/// drawing done outside a paint cycle shows without re-running that cycle.
///
/// Pixels: every coordinate here is logical. A surface whose devicePixelRatio()
/// is r has r device pixels per logical one, r fractional too: logical edge e
/// lies on device edge qRound(e * r), as Qt's painter rounds a filled
/// rectangle's edges. Fills, frames, lines and the focus ring cover whole device
/// pixels; text goes through a painter at the device resolution. Moved by d
/// logical pixels, anything drawn moves by exactly d * r device pixels whenever
/// that is a whole number, which is what lets the grid scroll by moving pixels.

#include <Quadrix/Export.h>
#include <Quadrix/ui/Graphics.h>
#include <Quadrix/core/Set.h>

#include <QFont>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class QPainter;

/// A font's styles.
enum TFontStyle {
    fsBold,       ///< bold
    fsItalic,     ///< italic
    fsUnderline,  ///< underlined
    fsStrikeOut,  ///< struck out
};
/// A set of font styles.
using TFontStyles = TSet<TFontStyle>;

/// The device pixels of a logical rectangle at that ratio (each edge rounded on its own).
QUADRIX_UI_EXPORT QRect DeviceRect(const QRect& logical, qreal ratio);
/// The logical size of a surface: s for a surface made qRound(s * ratio) pixels
/// large, at a ratio of 1 or more (below 1, two sizes share a pixel size).
QUADRIX_UI_EXPORT QSize LogicalSize(const QImage& surface);
/// Fills the device pixels of a logical rectangle, cut to the surface, with an
/// opaque colour: the pixels written directly, not through a painter. Safe while
/// a painter is open on the surface (the raster engine keeps nothing back).
QUADRIX_UI_EXPORT void FillLogical(QImage& surface, const QRect& logical, QRgb colour);

/// A font as the component library describes one: face name, height,
/// colour and styles.
class QUADRIX_UI_EXPORT TFont {
public:
    TFont();  ///< the application's font face, -11 (8 points at 96 dpi), clWindowText, no styles
    ///@{
    /// The face name.
    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    ///@}
    ///@{
    /// Negative: character height in pixels; positive: cell height in pixels.
    int Height() const { return height_; }
    void SetHeight(int height) { height_ = height; }
    ///@}
    ///@{
    /// The text colour.
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    ///@}
    ///@{
    /// Bold, italic, underlined, struck out.
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style) { style_ = style; }
    ///@}
    void Assign(const TFont& other) { *this = other; }  ///< takes every attribute of other
    QFont ToQFont() const;                              ///< the Qt font it describes (its colour aside)
    bool operator==(const TFont&) const = default;      ///< every attribute the same

private:
    QString name_;
    int height_;
    TColor color_;
    TFontStyles style_;
};

/// The fill colour of a canvas (white until set).
class QUADRIX_UI_EXPORT TBrush {
public:
    ///@{
    /// The colour FillRect, TextRect and FrameRect use.
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    ///@}

private:
    TColor color_ = clWhite;
};

/// The line colour of a canvas (black until set).
class QUADRIX_UI_EXPORT TPen {
public:
    ///@{
    /// The colour LineTo uses.
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    ///@}

private:
    TColor color_ = clBlack;
};

/// What a canvas draws on instead of its surface while one is lent to it
/// (TCanvas::SetDevice): a printed page, a PDF's, or a recorder of what the
/// drawing events chose. Coordinates are the canvas's logical pixels; every
/// rectangle is already cut to the canvas's clip rectangle.
class QUADRIX_UI_EXPORT TCanvasDevice {
public:
    virtual ~TCanvasDevice() = default;
    /// FillRect, TextRect's fill, FrameRect's sides and LineTo's pixels.
    virtual void Fill(const QRect& area, TColor colour) = 0;
    /// Text in font and colour, its baseline starting at (x, baseline), clipped to clip.
    virtual void Text(const QRect& clip, int x, int baseline, const QString& text, const QFont& font, TColor colour) = 0;
};

/// Drawing on a surface image in logical pixels with a brush, a font and a
/// pen, as the drawing events do (TDrawGrid::Canvas).
class QUADRIX_UI_EXPORT TCanvas {
public:
    /// Told the logical rectangle each drawing operation changed.
    using ChangedFn = std::function<void(const QRect& changed)>;

    TCanvas();
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    /// The owner binds its surface; drawing without one does nothing.
    void SetSurface(QImage* surface, ChangedFn changed);
    /// Between BeginPaint and EndPaint (the owner's paint cycle) every
    /// operation that needs a painter (text) draws through one on the surface
    /// instead of opening its own each time; Painter() lends it to the owner,
    /// whose own painter drawing on the surface must go through it meanwhile
    /// (FillLogical's direct writes need none). Outside, Painter() is null.
    ///@{
    void BeginPaint();
    void EndPaint();
    ///@}
    QPainter* Painter() const { return cycle_.get(); }  ///< the paint cycle's painter; null outside one
    QImage* Surface() const { return surface_; }        ///< the bound surface; null for none
    /// Limits all drawing to clip (empty TRect: no limit); the paint cycle uses it.
    void SetClipRect(const TRect& clip) { clip_ = clip; }
    /// While a device is set (not owned; null: none), every drawing operation
    /// goes to it instead of the surface, which stays as it was; measuring
    /// stays the same. The focus rectangle, a screen's inversion, is not drawn there.
    void SetDevice(TCanvasDevice* device) { device_ = device; }
    TCanvasDevice* Device() const { return device_; }  ///< the device lent; null for none

    TBrush& Brush() { return brush_; }  ///< the fill colour
    TFont& Font() { return font_; }     ///< the text font and colour
    TPen& Pen() { return pen_; }        ///< the line colour

    /// Fills R with the brush; Right and Bottom are outside.
    void FillRect(const TRect& R);
    /// A 1-pixel border just inside R, in the brush colour.
    void FrameRect(const TRect& R);
    /// Fills R with the brush colour, then writes Text in the font colour with
    /// its top-left corner at (X, Y), clipped to R.
    void TextRect(const TRect& R, int X, int Y, const QString& Text);
    int TextWidth(const QString& Text) const;   ///< Text's width in the font, in logical pixels
    int TextHeight(const QString& Text) const;  ///< the font's line height, in logical pixels
    ///@{
    /// Lines in the pen colour; the end point is not drawn. MoveTo sets the
    /// start, LineTo draws to its point and makes it the next start.
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    ///@}
    /// The dotted focus rectangle on R's outermost pixel ring (drawn by inversion).
    void DrawFocusRect(const TRect& R);

private:
    class Use;  ///< the cycle's painter, or one of its own for a single operation
    struct FontCache;  ///< Qt's font, metrics and text widths per TFont used
    struct FontEntry;
    /// font_ as Qt's font with its metrics, made once per font.
    const FontEntry& Current() const;

    QImage* surface_ = nullptr;  ///< not owned
    TCanvasDevice* device_ = nullptr;  ///< not owned; drawn on instead of surface_ while set
    std::unique_ptr<QPainter> cycle_;  ///< open between BeginPaint and EndPaint
    std::unique_ptr<FontCache> fonts_;
    ChangedFn changed_;
    TRect clip_;
    TBrush brush_;
    TFont font_;
    TPen pen_;
    int penX_ = 0, penY_ = 0;
};
