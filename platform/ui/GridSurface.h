#pragma once
// The picture a grid shows, in device pixels at the view's ratio, with the
// moves a scroll makes of it.
//
// The image is a window over a buffer half again its height, so that a
// vertical scroll of the whole width moves the window instead of every pixel.
// Kept copies: the image shares the buffer with every copy of it someone
// keeps; before the buffer is written under such a copy (or under an older
// window), the surface goes on in a buffer of its own, so a copy stays as it was.

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

class TGridSurface {
public:
    // A new picture of `logical` pixels at `ratio`, every pixel `fill`; what
    // the old one showed is gone. Raises Exception when memory runs out.
    void Make(QSize logical, qreal ratio, QRgb fill);
    bool IsNull() const { return image_.isNull(); }
    QImage& Image() { return image_; }  // what the canvas draws on; the object stays, its pixels move
    const QImage& Image() const { return image_; }
    QSize LogicalSize() const { return logical_; }  // below a ratio of 1 the pixels do not tell it
    QRect Bounds() const { return QRect(QPoint(0, 0), logical_); }
    qreal Ratio() const { return image_.devicePixelRatio(); }

    // A move by (dx, dy) logical pixels equals a repaint only when it is a
    // whole number of device pixels.
    bool MovesWhole(int dx, int dy) const;
    // Moves the pixels of the logical `area` by (dx, dy) inside it; what moves
    // out is lost, what is uncovered keeps old pixels. MovesWhole must hold.
    // painterOpen: a painter is drawing on the image, which must then stay
    // where it is (no window move).
    void Move(const QRect& area, int dx, int dy, bool painterOpen);

private:
    struct Buffer;
    void NewBuffer(QSize device);
    QImage Window(qreal ratio);
    bool WindowIntact() const;
    void MoveWindow(int top, int dy);

    QImage image_;
    std::shared_ptr<Buffer> buffer_;  // each window made over it holds a share too
    int bufferRows_ = 0;              // device rows of the buffer
    int windowRow_ = 0;               // the buffer row where the image starts
    QSize logical_;
};
