#include <Quadrix/ui/GridSurface.h>

#include <Quadrix/core/Exceptions.h>
#include <Quadrix/ui/Canvas.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Moves the pixels of `area` by (dx, dy) inside it; what moves out is lost. Device pixels.
void ShiftPixels(QImage& image, const QRect& area, int dx, int dy) {
    const int bpp = 4;
    const int w = area.width() - std::abs(dx);
    if (w <= 0 || area.height() - std::abs(dy) <= 0) return;
    const int srcX = dx >= 0 ? area.left() : area.left() - dx;
    const int dstX = dx >= 0 ? area.left() + dx : area.left();
    auto copyRow = [&](int srcY, int dstY) {
        std::memmove(image.scanLine(dstY) + dstX * bpp, image.constScanLine(srcY) + srcX * bpp,
                     static_cast<size_t>(w) * bpp);
    };
    if (dy <= 0) {
        for (int y = area.top() - dy; y <= area.bottom(); ++y) copyRow(y, y + dy);
    } else {
        for (int y = area.bottom() - dy; y >= area.top(); --y) copyRow(y, y + dy);
    }
}

}  // namespace

struct TGridSurface::Buffer {
    uchar* data = nullptr;  // malloc'd; rows the window never reached stay untouched (no resident pages)
    ~Buffer() { std::free(data); }
};

void TGridSurface::Make(QSize logical, qreal ratio, QRgb fill) {
    image_ = QImage();
    logical_ = logical;
    NewBuffer(DeviceRect(Bounds(), ratio).size());
    image_ = Window(ratio);
    image_.fill(fill);
}

// A buffer for an image of `device` pixels, the window at its top. Half an
// image more: each scroll then copies on average twice its distance in rows,
// and a window that has been everywhere costs half an image more memory.
void TGridSurface::NewBuffer(QSize device) {
    auto fresh = std::make_shared<Buffer>();
    const int rows = device.height() + device.height() / 2;
    const qsizetype bytes = qsizetype(device.width()) * 4 * rows;
    fresh->data = static_cast<uchar*>(std::malloc(static_cast<std::size_t>(bytes)));
    if (!fresh->data)
        throw Exception(QStringLiteral("Not enough memory to draw the grid: its picture of %1 x %2 pixels needs %3 MB")
                            .arg(device.width())
                            .arg(device.height())
                            .arg(bytes / (1024 * 1024)));
    buffer_ = std::move(fresh);
    bufferRows_ = rows;
    windowRow_ = 0;
}

// The image as a window of the buffer at windowRow_. It holds a share of the
// buffer, so a copy someone keeps stays valid after we move on.
QImage TGridSurface::Window(qreal ratio) {
    const QSize device = DeviceRect(Bounds(), ratio).size();
    const int w = device.width(), h = device.height();
    const qsizetype stride = qsizetype(w) * 4;
    auto* share = new std::shared_ptr<Buffer>(buffer_);
    QImage window(buffer_->data + windowRow_ * stride, w, h, stride, QImage::Format_RGB32,
                  [](void* info) { delete static_cast<std::shared_ptr<Buffer>*>(info); }, share);
    window.setDevicePixelRatio(ratio);
    return window;
}

// The image still is our window and nobody else sees the buffer: a copy of
// the image kept by someone, or an older window, would change under them if
// we wrote the buffer directly.
bool TGridSurface::WindowIntact() const {
    return buffer_ && buffer_.use_count() == 2 && image_.isDetached() &&
           image_.constBits() == buffer_->data + qsizetype(windowRow_) * image_.bytesPerLine();
}

bool TGridSurface::MovesWhole(int dx, int dy) const {
    const qreal ratio = Ratio();
    const qreal deviceDx = dx * ratio, deviceDy = dy * ratio;
    return deviceDx == std::round(deviceDx) && deviceDy == std::round(deviceDy);
}

void TGridSurface::Move(const QRect& area, int dx, int dy, bool painterOpen) {
    const qreal ratio = Ratio();
    const QRect device = DeviceRect(area, ratio);
    const int deviceDx = qRound(dx * ratio), deviceDy = qRound(dy * ratio);
    // The whole width down to the bottom, and no painter on the image (one
    // would paint on in the window it began on): move the window.
    if (dx == 0 && device.left() == 0 && device.width() == image_.width() && device.bottom() == image_.height() - 1 &&
        !painterOpen && buffer_ && std::abs(deviceDy) <= bufferRows_ - image_.height())
        MoveWindow(device.top(), deviceDy);
    else
        ShiftPixels(image_, device, deviceDx, deviceDy);
}

// Moves the content below device row `top` by `dy` device rows (whole rows of
// the image) by moving the window over the buffer: only the rows above `top`
// (the fixed rows, which stay on screen) are copied. When the window meets an
// end of the buffer it is first moved whole to the other end. |dy| must not
// exceed the spare rows of the buffer.
void TGridSurface::MoveWindow(int top, int dy) {
    const qreal ratio = Ratio();
    if (!WindowIntact()) {
        // Someone shares the pixels: go on in a buffer of our own.
        const QImage pixels = image_;
        image_ = QImage();
        NewBuffer(pixels.size());
        image_ = Window(ratio);
        for (int y = 0; y < pixels.height(); ++y)
            std::memcpy(image_.scanLine(y), pixels.constScanLine(y), static_cast<std::size_t>(image_.bytesPerLine()));
    }
    const int h = image_.height();
    const qsizetype stride = image_.bytesPerLine();
    uchar* const data = buffer_->data;
    int target = windowRow_ - dy;
    if (target < 0 || target + h > bufferRows_) {
        const int end = dy < 0 ? 0 : bufferRows_ - h;
        std::memmove(data + end * stride, data + windowRow_ * stride, static_cast<std::size_t>(h * stride));
        windowRow_ = end;
        target = windowRow_ - dy;
    }
    std::memmove(data + target * stride, data + windowRow_ * stride, static_cast<std::size_t>(top * stride));
    windowRow_ = target;
    image_ = QImage();  // the old window's share goes before the new one is counted
    image_ = Window(ratio);
}
