#include <Quadrix/ui/Canvas.h>

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <vector>

namespace {

// The logical pixels a drawing operation may touch: the surface, narrowed by the clip.
QRect Allowed(const QImage& surface, const TRect& clip) {
    const QRect all(QPoint(0, 0), LogicalSize(surface));
    return clip.IsEmpty() ? all : all.intersected(clip.ToQRect());
}

// Inverts the RGB of the device pixels of one logical pixel.
void InvertLogical(QImage& surface, int x, int y) {
    const QRect d = DeviceRect(QRect(x, y, 1, 1), surface.devicePixelRatio()).intersected(surface.rect());
    if (d.isEmpty()) return;
    for (int dy = d.top(); dy <= d.bottom(); ++dy)
        for (int dx = d.left(); dx <= d.right(); ++dx) surface.setPixel(dx, dy, surface.pixel(dx, dy) ^ 0x00FFFFFFu);
}

}  // namespace

QRect DeviceRect(const QRect& logical, qreal ratio) {
    if (ratio == 1.0) return logical;
    // Each edge on its own, so that neighbouring rectangles meet without a gap or
    // an overlap, and a rectangle moved by d lands d * ratio further whenever that is whole.
    const int left = qRound(logical.left() * ratio), top = qRound(logical.top() * ratio);
    const int right = qRound((logical.left() + logical.width()) * ratio);
    const int bottom = qRound((logical.top() + logical.height()) * ratio);
    return QRect(left, top, right - left, bottom - top);
}

QSize LogicalSize(const QImage& surface) {
    const qreal ratio = surface.devicePixelRatio();
    if (ratio == 1.0) return surface.size();
    return QSize(qRound(surface.width() / ratio), qRound(surface.height() / ratio));
}

void FillLogical(QImage& surface, const QRect& logical, QRgb colour) {
    const QRect d = DeviceRect(logical, surface.devicePixelRatio()).intersected(surface.rect());
    if (d.isEmpty()) return;
    const quint32 value = colour | 0xFF000000u;  // opaque, as a painter's fill leaves it
    const QImage::Format format = surface.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        // Some other surface of a canvas user's: slow, but any format.
        for (int y = d.top(); y <= d.bottom(); ++y)
            for (int x = d.left(); x <= d.right(); ++x) surface.setPixel(x, y, value);
        return;
    }
    // The fast path, for the grid's own surface: one bits() for the fill (each call
    // checks for a detach), then a vectorised 32-bit fill per line. The grid fills
    // thousands of rectangles per paint. wmemset is the C library's SIMD fill of
    // 32-bit units; std::fill_n stays a scalar loop at -O2 and took the full
    // repaint from 1.4 to 2.3 times the plain-Qt floor (quadrix-bench).
    static_assert(sizeof(wchar_t) == sizeof(quint32));
    uchar* bits = surface.bits();
    const qsizetype stride = surface.bytesPerLine();
    for (int y = d.top(); y <= d.bottom(); ++y)
        std::wmemset(reinterpret_cast<wchar_t*>(bits + y * stride) + d.left(), static_cast<wchar_t>(value),
                     static_cast<size_t>(d.width()));
}

// The painter an operation draws with: the paint cycle's, left as it was
// found (no clip), or a fresh one that ends with the operation.
class TCanvas::Use {
public:
    explicit Use(const TCanvas& canvas) : p_(canvas.cycle_.get()) {
        if (!p_) p_ = &own_.emplace(canvas.surface_);
    }
    ~Use() {
        if (own_) own_->end();
        else p_->setClipping(false);
    }
    QPainter* operator->() const { return p_; }
    QPainter& operator*() const { return *p_; }

private:
    std::optional<QPainter> own_;
    QPainter* p_;
};

TFont::TFont() : name_(QStringLiteral("DejaVu Sans")), height_(-11), color_(clWindowText) {}

QFont TFont::ToQFont() const {
    QFont font;
    font.setFamilies({name_});
    // A positive height includes the internal leading, which is about a fifth of it.
    const int pixels = height_ < 0 ? -height_ : (height_ * 4 + 2) / 5;
    font.setPixelSize(pixels > 0 ? pixels : 1);
    font.setBold(style_.Contains(fsBold));
    font.setItalic(style_.Contains(fsItalic));
    font.setUnderline(style_.Contains(fsUnderline));
    font.setStrikeOut(style_.Contains(fsStrikeOut));
    return font;
}

// A grid draws the same few fonts and, cell after cell, many of the same
// texts: each font is made once, and each text's width measured once per font.
struct TCanvas::FontEntry {
    TFont font;
    QFont qt;
    QFontMetrics metrics;
    mutable QHash<QString, int> widths;

    explicit FontEntry(const TFont& f) : font(f), qt(f.ToQFont()), metrics(qt) {}
    int Width(const QString& text) const {
        if (const auto it = widths.constFind(text); it != widths.cend()) return *it;
        if (widths.size() >= 4096) widths.clear();  // bounded: a long scroll meets ever new texts
        const int w = metrics.horizontalAdvance(text);
        widths.insert(text, w);
        return w;
    }
};

struct TCanvas::FontCache {
    std::vector<std::unique_ptr<FontEntry>> entries;
    const FontEntry* last = nullptr;     // the one asked for last, asked for again most often
    const FontEntry* painting = nullptr; // the one the cycle's painter holds
};

TCanvas::TCanvas() : fonts_(std::make_unique<FontCache>()) {}

TCanvas::~TCanvas() = default;

const TCanvas::FontEntry& TCanvas::Current() const {
    FontCache& cache = *fonts_;
    if (cache.last && cache.last->font == font_) return *cache.last;
    for (const auto& e : cache.entries)
        if (e->font == font_) return *(cache.last = e.get());
    if (cache.entries.size() >= 16) {  // a program cycling through fonts
        cache.entries.clear();
        cache.painting = nullptr;
    }
    cache.entries.push_back(std::make_unique<FontEntry>(font_));
    return *(cache.last = cache.entries.back().get());
}

void TCanvas::SetSurface(QImage* surface, ChangedFn changed) {
    cycle_.reset();  // a painter on the old surface must not outlive it
    surface_ = surface;
    changed_ = std::move(changed);
}

void TCanvas::BeginPaint() {
    if (surface_ && !cycle_) {
        cycle_ = std::make_unique<QPainter>(surface_);
        fonts_->painting = nullptr;
    }
}

void TCanvas::EndPaint() { cycle_.reset(); }

// The area of R a device may draw on: the clip, when there is one.
static QRect deviceArea(const TRect& R, const TRect& clip) {
    return clip.IsEmpty() ? R.ToQRect() : R.ToQRect().intersected(clip.ToQRect());
}

void TCanvas::FillRect(const TRect& R) {
    if (device_) {
        if (const QRect area = deviceArea(R, clip_); !R.IsEmpty() && !area.isEmpty()) device_->Fill(area, brush_.Color());
        return;
    }
    if (!surface_ || R.IsEmpty()) return;
    const QRect area = Allowed(*surface_, clip_).intersected(R.ToQRect());
    if (area.isEmpty()) return;
    FillLogical(*surface_, area, ColorToQColor(brush_.Color()).rgb());
    if (changed_) changed_(area);
}

void TCanvas::FrameRect(const TRect& R) {
    if (R.IsEmpty() || (!surface_ && !device_)) return;
    const QRect r = R.ToQRect();
    if (device_) {
        for (const QRect& side : {QRect(r.left(), r.top(), r.width(), 1), QRect(r.left(), r.bottom(), r.width(), 1),
                                  QRect(r.left(), r.top(), 1, r.height()), QRect(r.right(), r.top(), 1, r.height())})
            if (const QRect a = deviceArea(TRect::FromQRect(side), clip_); !a.isEmpty()) device_->Fill(a, brush_.Color());
        return;
    }
    const QRect allowed = Allowed(*surface_, clip_);
    const QRect area = allowed.intersected(r);
    if (area.isEmpty()) return;
    const QRgb color = ColorToQColor(brush_.Color()).rgb();
    for (const QRect& side : {QRect(r.left(), r.top(), r.width(), 1), QRect(r.left(), r.bottom(), r.width(), 1),
                              QRect(r.left(), r.top(), 1, r.height()), QRect(r.right(), r.top(), 1, r.height())})
        FillLogical(*surface_, side.intersected(allowed), color);
    if (changed_) changed_(area);
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const QString& Text) {
    if (device_) {
        const QRect area = deviceArea(R, clip_);
        if (R.IsEmpty() || area.isEmpty()) return;
        device_->Fill(area, brush_.Color());
        if (!Text.isEmpty()) {
            const FontEntry& font = Current();
            device_->Text(area, X, Y + font.metrics.ascent(), Text, font.qt, font_.Color());
        }
        return;
    }
    if (!surface_ || R.IsEmpty()) return;
    const QRect area = Allowed(*surface_, clip_).intersected(R.ToQRect());
    if (area.isEmpty()) return;
    FillLogical(*surface_, area, ColorToQColor(brush_.Color()).rgb());
    if (!Text.isEmpty()) {
        // The painter maps logical to device pixels itself (the surface's ratio) and
        // draws the glyphs at the device resolution; its clip rect's edges round
        // as the fill's do.
        const Use painter(*this);
        painter->setClipRect(area);
        const FontEntry& font = Current();
        if (!cycle_ || fonts_->painting != &font) {
            painter->setFont(font.qt);
            if (cycle_) fonts_->painting = &font;
        }
        painter->setPen(ColorToQColor(font_.Color()));
        painter->drawText(QPoint(X, Y + font.metrics.ascent()), Text);
    }
    if (changed_) changed_(area);
}

int TCanvas::TextWidth(const QString& Text) const { return Current().Width(Text); }

int TCanvas::TextHeight(const QString& Text) const {
    (void)Text;  // one line of text: the font's height, whatever the characters
    return Current().metrics.height();
}

void TCanvas::MoveTo(int X, int Y) {
    penX_ = X;
    penY_ = Y;
}

void TCanvas::LineTo(int X, int Y) {
    const int x0 = penX_, y0 = penY_;
    penX_ = X;
    penY_ = Y;
    if (!surface_ && !device_) return;
    const QRect allowed = device_ ? (clip_.IsEmpty() ? QRect(QPoint(INT_MIN / 2, INT_MIN / 2), QPoint(INT_MAX / 2, INT_MAX / 2))
                                                     : clip_.ToQRect())
                                  : Allowed(*surface_, clip_);
    // Bresenham, stopping before the end point as the component library does.
    const int dx = std::abs(X - x0), sx = x0 < X ? 1 : -1;
    const int dy = -std::abs(Y - y0), sy = y0 < Y ? 1 : -1;
    const QRgb rgb = ColorToQColor(pen_.Color()).rgb();
    QRect touched;
    int x = x0, y = y0, err = dx + dy;
    while (x != X || y != Y) {
        if (allowed.contains(x, y) && device_) {
            device_->Fill(QRect(x, y, 1, 1), pen_.Color());
        } else if (allowed.contains(x, y)) {
            FillLogical(*surface_, QRect(x, y, 1, 1), rgb);
            touched |= QRect(x, y, 1, 1);
        }
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
    if (changed_ && !touched.isEmpty() && !device_) changed_(touched);
}

void TCanvas::DrawFocusRect(const TRect& R) {
    if (!surface_ || device_ || R.IsEmpty()) return;
    const QRect allowed = Allowed(*surface_, clip_);
    const QRect r = R.ToQRect();
    QRect touched;
    auto invert = [&](int x, int y) {
        // Every other logical pixel, so the ring reads as dotted; inverting twice
        // restores it. Counted from the corner, not the surface's origin: a ring
        // moved by a scroll of any distance then equals one drawn there afresh.
        if (((x - r.left() + y - r.top()) & 1) != 0 || !allowed.contains(x, y)) return;
        InvertLogical(*surface_, x, y);
        touched |= QRect(x, y, 1, 1);
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        invert(x, r.top());
        if (r.bottom() != r.top()) invert(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        invert(r.left(), y);
        if (r.right() != r.left()) invert(r.right(), y);
    }
    if (changed_ && !touched.isEmpty()) changed_(touched);
}
