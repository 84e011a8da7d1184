// drawvista-bench-window [PICTURE]: how long the window's user-interface thread is held up while the user
// zooms and pans a large picture. Every event the application delivers is timed; the longest delivery is the
// longest freeze the user sees. Without a picture a 50-megapixel one is made from the benchmark photo.
//
// Runs headless (QT_QPA_PLATFORM=offscreen is the default here); the canvas paints into a real raster backing
// store, so the drawing costs are the real ones.

#include "app/ui/Theme.h"
#include "app/ui/Unit1.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "engine/SharedOps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>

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
    QTest::qWaitFor([&] { return form.startupDone(); }, 5000);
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
    return 0;
}
