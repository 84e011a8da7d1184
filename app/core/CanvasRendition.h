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
    // What one rendition needs, taken on the owner's thread: the picture, its reductions made so far and the
    // region of the scaled picture to cover. compute() may run on any thread; store() takes the result back.
    struct Job {
        QImage image;
        double sx = 0, sy = 0;
        QRect region;
        std::vector<QImage> levels; // levels[0] is the picture itself
    };
    struct Result {
        qint64 key = 0;
        double sx = 0, sy = 0;
        QRect region;
        QImage pixels;
        std::vector<QImage> levels;
    };

    // The stored rendition of the picture scaled by (sx, sy) that covers `wanted` (a rectangle of the scaled
    // picture), or null; nothing is computed. *region receives the rectangle the returned pixels cover.
    QImage find(const QImage &image, double sx, double sy, const QRect &wanted, QRect *region);
    // The job for `wanted`, with a margin so that short pans need no new rendition. Null image when there is
    // nothing to draw.
    Job prepare(const QImage &image, double sx, double sy, const QRect &wanted) const;
    static Result compute(Job job);
    void store(Result result);

    // find, or prepare, compute and store on the calling thread.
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
        std::vector<QImage> levels;
        quint64 used = 0;
    };

    Entry m_entries[2];
    Chain m_chains[2];
    quint64 m_clock = 0;
};
