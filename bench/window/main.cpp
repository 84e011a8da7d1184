// drawvista-bench-window [PICTURE]: how long the window's user-interface thread is held up while the user
// zooms and pans a large picture, and paints a stroke with the manual brush over it; then how long a manual-brush
// stroke on a 12-megapixel photo takes from release to the blended picture, beside the effect on the same area. Every event the application delivers is timed; the longest delivery is the
// longest freeze the user sees. Without a picture a 50-megapixel one is made from the benchmark photo.
//
// Runs headless (QT_QPA_PLATFORM=offscreen is the default here); the canvas paints into a real raster backing
// store, so the drawing costs are the real ones.

#include "app/core/ManualBrush.h"
#include "app/ui/Theme.h"
#include "app/ui/Unit1.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "engine/SharedOps.h"
#include "tools/U_ManualBrush.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <thread>

namespace {

// Times every top-level event delivery on the user-interface thread.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0 || !m_measuring) {
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        const double ms = timer.nsecsElapsed() / 1e6;
        --m_depth;
        if (ms > m_longest) {
            m_longest = ms;
            m_longestType = int(event->type());
        }
        if (ms > 50)
            ++m_over50;
        return result;
    }

    void startMeasuring()
    {
        m_measuring = true;
        m_longest = 0;
        m_longestType = 0;
        m_over50 = 0;
    }
    // Prints the longest delivery since startMeasuring (with its event type) and how many took over 50 ms.
    void report(const char *what, double wallMs, double zoom)
    {
        m_measuring = false;
        std::printf("%-26s longest stall %6.1f ms (event type %d), %d over 50 ms, %5.0f ms in all, zoom %.0f %%\n", what,
                    m_longest, m_longestType, m_over50, wallMs, zoom * 100.0);
    }

private:
    int m_depth = 0;
    bool m_measuring = false;
    double m_longest = 0;
    int m_longestType = 0;
    int m_over50 = 0;
};

// The user's pace: one input every frame, the events in between delivered as they come.
void Frame()
{
    QTest::qWait(16);
}

void Wheel(QWidget *target, QPointF at, int delta)
{
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void Mouse(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QImage LargePicture(int megapixels)
{
    QImageReader reader(QStringLiteral(DRAWVISTA_BENCH_PHOTO));
    const QImage photo = reader.read();
    if (photo.isNull())
        return {};
    const double scale = std::sqrt(megapixels * 1e6 / (double(photo.width()) * photo.height()));
    return ResizeImage(NormaliseDecodedImage(photo), int(photo.width() * scale), int(photo.height() * scale));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DRAWVISTA_NO_MAXIMIZE", "1");
    TimedApplication app(argc, argv);
    ApplyDrawvistaTheme(app);
    QImage picture = argc > 1 ? NormaliseDecodedImage(QImage(QString::fromLocal8Bit(argv[1]))) : LargePicture(50);
    if (picture.isNull()) {
        std::fprintf(stderr, "No picture to measure with.\n");
        return 1;
    }

    TForm1 form;
    form.setModalMessages(false);
    form.resize(1600, 1000);
    form.show();
    (void)QTest::qWaitFor([&] { return form.startupDone(); }, 5000);
    form.doc().FSkSourceImage = picture;
    form.doc().FSkImage = picture;
    form.FullSizeAndCenter();
    QTest::qWait(2000); // the first rendition arrives
    std::printf("picture %d x %d (%.1f MP), view %d x %d\n", picture.width(), picture.height(),
                picture.width() * double(picture.height()) / 1e6, form.PresentedScrollBox1->viewport()->width(),
                form.PresentedScrollBox1->viewport()->height());

    QWidget *canvas = form.SkPaintBox1;
    const QPointF at(canvas->width() / 3.0, canvas->height() / 3.0);
    QElapsedTimer wall;

    // 20 steps out from 100 % (towards a fit), then 20 back in, then a pan at the zoom reached.
    app.startMeasuring();
    wall.start();
    for (int i = 0; i < 20; ++i) {
        Wheel(canvas, at, -120);
        Frame();
    }
    QTest::qWait(600); // the gesture ends (150 ms) and the sharp rendition arrives
    app.report("20 wheel steps out:", wall.nsecsElapsed() / 1e6, form.FZoomFactor);

    app.startMeasuring();
    wall.restart();
    for (int i = 0; i < 20; ++i) {
        Wheel(canvas, at, 120);
        Frame();
    }
    QTest::qWait(600);
    app.report("20 wheel steps in:", wall.nsecsElapsed() / 1e6, form.FZoomFactor);

    app.startMeasuring();
    wall.restart();
    QPointF p(canvas->width() / 2.0, canvas->height() / 2.0);
    Mouse(canvas, QEvent::MouseButtonPress, p, Qt::LeftButton);
    for (int i = 0; i < 60; ++i) {
        p += QPointF(i < 30 ? 12 : -9, i < 30 ? 7 : -11);
        Mouse(canvas, QEvent::MouseMove, p, Qt::LeftButton);
        Frame();
    }
    Mouse(canvas, QEvent::MouseButtonRelease, p, Qt::NoButton);
    QTest::qWait(600);
    app.report("60 pan steps:", wall.nsecsElapsed() / 1e6, form.FZoomFactor);

    // The manual brush over the same picture: a 100-point drag, one point per frame, the live stroke and the
    // outline following it. Nothing may cost in proportion to the picture.
    auto *brushButton = form.findChild<QPushButton *>(QStringLiteral("ManualBrushButton"));
    form.SelectEffect(402);
    (void)QTest::qWaitFor([&] { return !Document::IsEffectRunning(); }, 20000);
    if (!brushButton || !brushButton->isEnabled()) {
        std::fprintf(stderr, "The manual brush button is not available.\n");
        return 1;
    }
    QTest::mouseClick(brushButton, Qt::LeftButton);
    TFrameManualBrush *brush = form.FManualBrushFrame;
    if (!brush) {
        std::fprintf(stderr, "The manual brush did not open.\n");
        return 1;
    }
    brush->TrackBarSize->setValue(80);
    QWidget *surface = brush->pbCanvas;
    app.startMeasuring();
    wall.restart();
    p = QPointF(surface->width() / 4.0, surface->height() / 3.0);
    Mouse(surface, QEvent::MouseButtonPress, p, Qt::LeftButton);
    for (int i = 0; i < 100; ++i) {
        p += QPointF(std::cos(i / 8.0) * 9, std::sin(i / 8.0) * 6);
        Mouse(surface, QEvent::MouseMove, p, Qt::LeftButton);
        Frame();
    }
    app.report("100-point brush drag:", wall.nsecsElapsed() / 1e6, form.FZoomFactor);
    brush->pbCanvasMouseLeave(); // commits the stroke without applying it
    form.CloseManualBrushFrame();

    // A 300-pixel stroke with Watercolor on a 12 MP photo: release to blended picture.
    const QImage photo12 = LargePicture(12);
    form.doc().FSkSourceImage = photo12;
    form.doc().FSkImage = photo12;
    form.FullSizeAndCenter();
    form.SelectEffect(300);
    (void)QTest::qWaitFor([&] { return !Document::IsEffectRunning(); }, 60000);
    QTest::qWait(500);
    QTest::mouseClick(brushButton, Qt::LeftButton);
    brush = form.FManualBrushFrame;
    if (!brush) {
        std::fprintf(stderr, "The manual brush did not open.\n");
        return 1;
    }
    brush->TrackBarSize->setValue(60);
    surface = brush->pbCanvas;
    const int historyBefore = form.doc().FHistory.Count();
    const double zoom = form.FZoomFactor;
    const QPointF start(surface->width() / 2.0 - 150 * zoom, surface->height() / 2.0);
    Mouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= 30; ++i)
        Mouse(surface, QEvent::MouseMove, start + QPointF(10 * zoom * i, 0), Qt::LeftButton);
    // The stroke's bounds in image pixels: 300 pixels long, the 60-pixel tip around it.
    const QPointF imageStart = (start - form.FPanOffset) / zoom;
    const QRect stroke = QRectF(imageStart - QPointF(30, 30), QSizeF(360, 60)).toAlignedRect();
    const QRect region = ManualBrushRegion(stroke, photo12.size());
    wall.restart();
    Mouse(surface, QEvent::MouseButtonRelease, start + QPointF(300 * zoom, 0), Qt::NoButton);
    (void)QTest::qWaitFor([&] { return !form.ManualBrushApplying() && !brush->IsApplying(); }, 120000);
    const double strokeMs = wall.nsecsElapsed() / 1e6;
    const bool applied = form.doc().FHistory.Count() > historyBefore;
    form.CloseManualBrushFrame();

    // The same effect over an area of the stroke's region's size, as one run on a worker.
    const QSize area = region.isEmpty() ? QSize(420, 120) : region.size();
    const QImage cut = photo12.copy(QRect(QPoint(photo12.width() / 2 - area.width() / 2, photo12.height() / 2 - area.height() / 2), area));
    double effectMs = 0;
    std::atomic<bool> done{false};
    int P[6] = {};
    for (int i = 1; i <= 5; ++i)
        P[i] = form.TrackBars[size_t(i)]->value();
    std::thread worker([&] {
        auto dest = Surface::MakeRaster(cut.width(), cut.height());
        QElapsedTimer timer;
        timer.start();
        ProcessEffectOnSurface(cut, *dest, 300, P[1], P[2], P[3], P[4], P[5]);
        effectMs = timer.nsecsElapsed() / 1e6;
        done.store(true);
    });
    while (!done.load()) // the run posts to the user-interface thread
        QTest::qWait(5);
    worker.join();
    std::printf("300-pixel Watercolor stroke at 12 MP: %.0f ms from release to the blended picture "
                "(region %d x %d%s); the effect alone on that area %.0f ms\n",
                strokeMs, area.width(), area.height(), !applied ? ", not applied" : "", effectMs);
    return 0;
}
