#pragma once
// Small fixtures shared by the tests.

#include "engine/Raster.h"

#include <QColor>
#include <QImage>
#include <QThreadPool>

// An image of the given size filled with one premultiplied colour.
inline QImage FlatImage(int width, int height, QRgb premultiplied)
{
    QImage image(width, height, kPixelFormat);
    image.fill(premultiplied);
    return image;
}

// A horizontal grey ramp with a vertical colour tint, opaque: every pixel differs from its neighbours.
inline QImage RampImage(int width, int height)
{
    QImage image(width, height, kPixelFormat);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgba((x * 255) / std::max(1, width - 1), (y * 255) / std::max(1, height - 1), (x * 7 + y * 3) & 255, 255);
    }
    return image;
}

// RampImage whose lower half fades from opaque at the left to transparent at the right, so every alpha path is
// taken.
inline QImage RampWithAlpha(int W, int H)
{
    QImage image = RampImage(W, H);
    for (int y = H / 2; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int a = 255 - (x * 255) / std::max(1, W - 1);
            const QRgb p = image.pixel(x, y);
            image.setPixel(x, y, qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a));
        }
    return image;
}

inline QString TestDataPath(const char *name)
{
    return QStringLiteral(DRAWVISTA_TEST_DATA_DIR "/") + QLatin1String(name);
}

// Sets the global pool's size, the thread count ParallelFor uses by default, for the scope. Tests that compare one
// thread with many name the count: idealThreadCount() is 1 on a one-core runner, where that would compare one
// thread with one.
class PoolThreads {
public:
    explicit PoolThreads(int count) : m_saved(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(count);
    }
    ~PoolThreads() { QThreadPool::globalInstance()->setMaxThreadCount(m_saved); }
    PoolThreads(const PoolThreads &) = delete;
    PoolThreads &operator=(const PoolThreads &) = delete;

private:
    const int m_saved;
};

// fn's result with the pool at `count` threads.
template <typename Fn>
auto OnThreads(int count, Fn fn)
{
    PoolThreads threads(count);
    return fn();
}
