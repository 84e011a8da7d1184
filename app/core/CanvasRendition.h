#pragma once
// What the canvas draws while the view is still: the visible part of a picture scaled to the zoom with
// high-quality sampling, kept until the picture or the zoom changes, so that panning and repaints only blit.
// Far-out zooms first take box-halved reductions of the picture (made once per picture), so a large photo
// shown small is smooth rather than aliased, and the cost follows the screen, not the picture.

#include <QImage>
#include <QRect>
#include <vector>

// The picture at half its size (rounded up), each pixel the mean of a 2 × 2 block (premultiplied, exact
// rounding); rows spread over the pool.
QImage HalveImage(const QImage &image);

class CanvasRendition {
public:
    // The picture scaled by (sx, sy), covering at least `wanted` (a rectangle of the scaled picture, inside
    // it); *region receives the rectangle the returned pixels cover. Null when wanted is empty.
    QImage render(const QImage &image, double sx, double sy, const QRect &wanted, QRect *region);
    void clear();

private:
    struct Entry {
        qint64 key = 0;
        double sx = 0, sy = 0;
        QRect region;
        QImage pixels;
        quint64 used = 0;
    };
    struct Chain {
        qint64 key = 0;
        std::vector<QImage> levels; // levels[0] is the picture itself
        quint64 used = 0;
    };
    const QImage &level(const QImage &image, double scale, double *levelScale);

    Entry m_entries[2];
    Chain m_chains[2];
    quint64 m_clock = 0;
};
