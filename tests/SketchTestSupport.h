#pragma once
// Running the sketch and ink effect bodies in tests: a document that records every progress value and every
// intermediate picture, and a clock that lets every throttled update through.

#include "TestSupport.h"
#include "app/core/Document.h"
#include "engine/Graphics.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

// A host that keeps what a run showed, in order.
class RecordingDocument : public Document {
public:
    std::vector<int> previewPercents;  // every SafeUpdatePreview picture that reached the preview area
    std::vector<int> progressValues;   // every progress bar update
    std::vector<QImage> previewPictures;
    RecordingDocument()
    {
        onProgress = [this](int percent) { progressValues.push_back(percent); };
    }
    void showIntermediatePreview(const QImage &snapshot, int percent) override
    {
        Document::showIntermediatePreview(snapshot, percent);
        previewPercents.push_back(percent);
        previewPictures.push_back(snapshot);
    }
};

// Every call is a full second later than the one before, so no update is throttled away.
inline uint32_t SecondTicks()
{
    static std::atomic<uint32_t> now{0};
    return now += 1000;
}

// Test fixture: a recording host, an unthrottled clock, and a body run on this (the user-interface) thread.
class SketchRun : public ::testing::Test {
protected:
    RecordingDocument document;

    void SetUp() override
    {
        SetEffectTickSourceForTesting(&SecondTicks);
        Cancel.store(false);
    }
    void TearDown() override
    {
        SetEffectTickSourceForTesting(nullptr);
        ThreadIsPreview = false;
        Cancel.store(false);
    }

    // Runs a body as the driver would, then lets the posted updates arrive. Dest starts with junk pixels: a body
    // must clear or overwrite them.
    QImage Run(TEffectProc body, const QImage &source, std::array<int, 5> p, bool preview)
    {
        auto dest = Surface::MakeRaster(source.width(), source.height());
        dest->clear(0x80FF00FFu);
        ThreadIsPreview = preview;
        ThreadPreviewGeneration = FPreviewGeneration.load();
        body(source, *dest, p[0], p[1], p[2], p[3], p[4], preview);
        ThreadIsPreview = false;
        QCoreApplication::processEvents();
        return dest->makeImageSnapshot();
    }
};

// True when no colour byte exceeds its alpha.
inline bool IsValidPremultiplied(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = int(row[x] >> 24);
            if (int((row[x] >> 16) & 255) > a || int((row[x] >> 8) & 255) > a || int(row[x] & 255) > a)
                return false;
        }
    }
    return true;
}

// An opaque picture from a function of (x, y) giving 0xAARRGGBB.
inline QImage PictureOf(int w, int h, const std::function<quint32(int x, int y)> &pixel)
{
    QImage image(w, h, kPixelFormat);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = pixel(x, y);
    }
    return image;
}

inline quint32 Grey(int v)
{
    return 0xFF000000u | quint32(v) * 0x010101u;
}
