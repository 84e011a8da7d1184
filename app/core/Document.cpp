/*
 * Implements the document's picture changes, the effect host's calls and the hand-off of calls
 * from effect worker threads to the thread that owns the document. Picture changes set the
 * displayed picture and the source and, where a state is kept, save them to the history, which
 * feeds the gallery through the callback set at construction. Workers reach the owning thread
 * through runOnUiThread, which waits, or postToUiThread, which does not. Both queue a UiCall under
 * m_uiCallsLock and schedule runUiCalls, which drains the queue. closeUiCalls ends the hand-off at
 * destruction.
 */
#include "app/core/Document.h"

#include "app/core/TextureOverlay.h"
#include "engine/Numbers.h"
#include "effects/EffectRegistry.h"
#include "effects/brushes/BrushLoader.h"
#include "engine/EffectDriver.h"
#include "engine/Raster.h"
#include "resources/U_repository.h"
#include "i18n/U_dictionary.h"

#include <QElapsedTimer>
#include <QThread>

Document::Document()
{
    InstallEffects();
    InitializeParameters(Params);
    SetEffectHost(this);
    // Each state the history saves is passed on to the gallery.
    FHistory.OnImageSaved = [this](const QImage &display, const QImage &source, bool isSourceChange) {
        FGallery.HistoryImageSaved(display, source, isSourceChange);
    };
}

Document::~Document()
{
    // No worker starts its body after this; running ones stop at their next test.
    StopEffectsForShutdown();
    Cancel.store(true);
    FPreviewGeneration.fetch_add(1);
    // The queue is closed before the wait, so a worker blocked in runOnUiThread is released and
    // cannot hold up WaitForEffectWorkers.
    closeUiCalls();
    WaitForEffectWorkers(10000);
    // The host is unset only if it is still this document.
    if (CurrentEffectHost() == this)
        SetEffectHost(nullptr);
}

bool Document::openFile(const QString &path, QString *error)
{
    const DecodeResult decoded = DecodeImageFile(path);
    if (!decoded) {
        if (error)
            *error = decoded.error;
        return false;
    }
    openImage(decoded.image);
    return true;
}

void Document::openImage(const QImage &image)
{
    // Both are set, so later effects start from the opened picture.
    FSkSourceImage = image;
    FSkImage = image;
    saveHistory();
}

bool Document::IsEffectRunning()
{
    return FCurrentEffectNumber.load() != -1;
}

bool Document::Undo()
{
    QImage display, source;
    // Refused while an effect runs; a history state with no source uses its display picture as the
    // source.
    if (IsEffectRunning() || !FHistory.Undo(display, source))
        return false;
    FSkImage = display;
    FSkSourceImage = source.isNull() ? display : source;
    return true;
}

bool Document::Redo()
{
    QImage display, source;
    if (IsEffectRunning() || !FHistory.Redo(display, source))
        return false;
    FSkImage = display;
    FSkSourceImage = source.isNull() ? display : source;
    return true;
}

bool Document::showGalleryItem(int index)
{
    const QImage item = FGallery.item(index);
    if (item.isNull())
        return false;
    FSkImage = item;
    // The existing source is kept only when it matches the item's size.
    if (FSkSourceImage.isNull() || FSkSourceImage.size() != item.size())
        FSkSourceImage = item;
    return true;
}

bool Document::openGalleryItem(int index)
{
    const QImage item = FGallery.item(index);
    if (item.isNull())
        return false;
    FSkImage = item;
    FSkSourceImage = item;
    saveHistory();
    return true;
}

bool Document::applyCombinedImage(const QImage &composite)
{
    if (composite.isNull())
        return false;
    FSkImage = composite;
    saveHistory();
    return true;
}

void Document::setResourcePicture(const QString &name, const QImage &picture)
{
    m_resourceOverrides.insert(name, picture);
}

bool Document::waitUntilIdle(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (FCurrentEffectNumber.load() != -1 || ActiveEffectWorkers() > 0) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Each wait is bounded to 5 ms, so the elapsed time is checked again between waits.
        WaitForEffectWorkers(5);
    }
    return true;
}

bool Document::isUiThread() const
{
    return QThread::currentThread() == thread();
}

void Document::runOnUiThread(const std::function<void()> &fn)
{
    // On the owning thread fn runs at once, because a queued call could not run while this thread
    // waited for it.
    if (isUiThread()) {
        fn();
        return;
    }
    bool done = false;
    std::exception_ptr failure;
    std::unique_lock lock(m_uiCallsLock);
    // Once the queue is closed, fn is dropped without running.
    if (m_uiCallsClosed)
        return;
    m_uiCalls.push_back({fn, &done, &failure});
    // The lock is released before scheduling, so runUiCalls can take it.
    lock.unlock();
    QMetaObject::invokeMethod(this, "runUiCalls", Qt::QueuedConnection);
    lock.lock();
    // done and failure live on this stack and stay valid because this thread waits here until
    // runUiCalls or closeUiCalls sets done under the lock.
    m_uiCallDone.wait(lock, [&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
}

void Document::postToUiThread(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_uiCallsLock);
        if (m_uiCallsClosed)
            return;
        // With no done flag, runUiCalls reports nothing back and drops any exception from fn.
        m_uiCalls.push_back({std::move(fn), nullptr, nullptr});
    }
    QMetaObject::invokeMethod(this, "runUiCalls", Qt::QueuedConnection);
}

void Document::runUiCalls()
{
    for (;;) {
        // The lock is held only to take a call and released while it runs, so workers can queue
        // more calls meanwhile; a scheduled run that finds the queue empty just returns.
        std::unique_lock lock(m_uiCallsLock);
        if (m_uiCalls.empty())
            return;
        UiCall call = std::move(m_uiCalls.front());
        m_uiCalls.pop_front();
        lock.unlock();
        // An exception must not reach the event loop, which would end the program: a waiting worker gets it
        // back; the only ones a post (progress, intermediate pictures) can raise are failed allocations, which
        // the run finds out itself.
        std::exception_ptr failure;
        try {
            call.fn();
        } catch (...) {
            failure = std::current_exception();
        }
        if (call.done) {
            lock.lock();
            *call.failure = failure;
            *call.done = true;
            m_uiCallDone.notify_all();
        }
    }
}

void Document::closeUiCalls()
{
    // A worker waiting for a call that will never run goes on without it.
    std::lock_guard lock(m_uiCallsLock);
    m_uiCallsClosed = true;
    // Pending waiters are released with no failure set, and their functions never run.
    for (UiCall &call : m_uiCalls)
        if (call.done)
            *call.done = true;
    m_uiCalls.clear();
    m_uiCallDone.notify_all();
}

void Document::saveHistory()
{
    if (!m_keepsHistory)
        return;
    FHistory.Save(FSkImage, FSkSourceImage);
}

void Document::showMessage(const QString &text)
{
    Messages.append(text);
    if (onMessage)
        onMessage(text);
}

void Document::redrawCanvas()
{
    if (onRedrawCanvas)
        onRedrawCanvas();
}

QImage Document::applyTextureOverlay(const QImage &result)
{
    if (!AddTextureOn || StoredTextureBitmap.isNull())
        return result;
    QImage textured = result;
    // The overlay is applied to a copy, so the result passed in is left as it was.
    ApplyCustomTexture(textured, StoredTextureBitmap, RoundHalfEven(StoredTextureStrength), StoredTextureScale);
    return textured;
}

void Document::selectDefaultTexture()
{
    const QList<RepositoryItem> textures = Repository.textureList();
    // With fewer than two textures, or an empty second picture, nothing changes.
    if (textures.size() > 1 && !textures[1].picture.isNull()) {
        StoredTextureBitmap = textures[1].picture;
        StoredTextureName = textures[1].name;
    }
}

bool Document::selectTexture(const QString &name)
{
    for (const RepositoryItem &item : Repository.textureList())
        if (item.name.compare(name, Qt::CaseInsensitive) == 0 && !item.picture.isNull()) {
            StoredTextureBitmap = item.picture;
            StoredTextureName = item.name;
            return true;
        }
    return false;
}

void Document::showProgress(int percent)
{
    ProgressValue = percent;
    // A value outside 0 … 100, such as −1, hides the bar.
    ProgressVisible = percent >= 0 && percent <= 100;
    if (onProgress)
        onProgress(percent);
}

void Document::setPreviewBitmap(const QImage &bitmap)
{
    PreviewBitmap = bitmap;
    ++PreviewBitmapUpdates;
    if (onPreviewBitmap)
        onPreviewBitmap();
}

void Document::showIntermediatePreview(const QImage &snapshot, int percent)
{
    IntermediatePreview = snapshot;
    PreviewPercent = percent;
    if (onIntermediatePreview)
        onIntermediatePreview(snapshot, percent);
}

QImage Document::resourcePicture(const QString &name) const
{
    if (auto found = m_resourceOverrides.find(name); found != m_resourceOverrides.end())
        return *found;
    return Repository.picture(name);
}

void Document::prepareBrushes(int effectNumber)
{
    switch (effectNumber) {
    case 301:
        Repository.setBrushes(CustomBrushesOn301 ? CustomBrushBitmap301 : RepositoryPicture(QStringLiteral("PastelBrushes")));
        break;
    case 302:
        Repository.setBrushes(CustomBrushesOn302 ? CustomBrushBitmap302 : RepositoryPicture(QStringLiteral("WatercolorBrushes")));
        break;
    case 303:
        if (CustomBrushesOn303) {
            GlobalBrushCount = CustomBrushCount303;
            Repository.setBrushes(CustomBrushBitmap303);
        } else {
            // The default sheet is read as 40 cells.
            GlobalBrushCount = 40;
            Repository.setBrushes(RepositoryPicture(QStringLiteral("DefaultBrushes")));
        }
        break;
    case 305:
        // Stochastic painting cuts its own sheet; a custom Impasto set stays in place.
        if (!CustomBrushesOn303)
            Repository.setBrushes(RepositoryPicture(QStringLiteral("DefaultBrushes")));
        break;
    default:
        break;
    }
}

int Document::loadCustomBrushes(const QStringList &fileNames, int selectedEffect, QString *error)
{
    QString failure;
    // On a negative count the function returns before GlobalBrushCount is touched.
    const int n = LoadBrushesToRepository(Repository, fileNames, &failure);
    if (n < 0) {
        if (error)
            *error = failure;
        return n;
    }
    // The count is set even when it is 0.
    GlobalBrushCount = n;
    if (n == 0) {
        if (error)
            *error = Translate(QStringLiteral("Error loading custom brushes"));
        return 0;
    }
    switch (selectedEffect) {
    case 301:
        CustomBrushesOn301 = true;
        // The working sheet is saved for this effect, so prepareBrushes can restore it after
        // another effect replaces the working sheet.
        CustomBrushBitmap301 = Repository.brushes();
        break;
    case 302:
        CustomBrushesOn302 = true;
        CustomBrushBitmap302 = Repository.brushes();
        break;
    case 303:
        CustomBrushesOn303 = true;
        CustomBrushBitmap303 = Repository.brushes();
        CustomBrushCount303 = n;
        break;
    default:
        break;
    }
    return n;
}

void Document::resetCustomBrushes(int selectedEffect)
{
    // Only the switch is cleared; the stored sheet and count remain.
    if (selectedEffect == 301)
        CustomBrushesOn301 = false;
    else if (selectedEffect == 302)
        CustomBrushesOn302 = false;
    else if (selectedEffect == 303)
        CustomBrushesOn303 = false;
}
