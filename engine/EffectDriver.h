#pragma once
// The effect run driver: one worker thread per run, the preview region, the brush step, the hand-back of
// results, and the services effect bodies use for cancellation, progress and intermediate pictures.

#include "engine/EffectHost.h"
#include "engine/EffectTypes.h"

#include <QImage>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class Surface;

// Run state shared by the user-interface thread and workers; read by workers without a lock.
extern std::atomic<bool> Cancel;                    // cancel request for a full run
extern std::atomic<int32_t> FPreviewGeneration;     // newest preview; older previews are superseded
extern std::atomic<int32_t> FCurrentEffectNumber;   // the full run under way, −1 when idle
extern std::atomic<int32_t> ProgressPercent;        // last percent given to SafeUpdatePreview
extern std::atomic<uint32_t> LastUiUpdateTick;      // tick of the last queued progress or preview post

// Held only to claim FCurrentEffectNumber and to set, clear or test EffectsShuttingDown.
extern std::mutex EffectLock;
extern bool EffectsShuttingDown;                    // guarded by EffectLock

// Each worker's preview identity.
extern thread_local bool ThreadIsPreview;
extern thread_local int32_t ThreadPreviewGeneration;

// The host every run reports to. Set once by the main window (or the headless document) before any run.
void SetEffectHost(EffectHost *host);
EffectHost *CurrentEffectHost();

// Starts a run and returns at once (user-interface thread).
void ProcessEffect(int EffectNumber, int P1, int P2, int P3, int P4, int P5, bool Preview);

// Runs a body synchronously on the calling thread as a full run into Dest; no hand-back.
void ProcessEffectOnSurface(const QImage &Source, Surface &Dest, int EffectNumber, int P1, int P2, int P3, int P4, int P5);

// How the last full run ended; the document keeps its picture for every outcome but Done. Callers without a
// window (the command line) read it once the run is over; the reason has been given to showMessage.
enum class RunOutcome { Running, Done, Cancelled, TooSmall, OutOfMemory, Failed };
RunOutcome LastRunOutcome();

// Services for effect bodies (worker threads).
// A body that cannot work on a picture with a side under minimumSide ends the run with this: the picture is
// handed back unchanged and the user is told.
[[noreturn]] void PictureTooSmall(int minimumSide);
// An image a body has just made, or the run ends as out of memory when it is null (QImage's way of saying so).
const QImage &RequireAllocated(const QImage &image);
bool IsEffectCancelled();
void CheckCancellation();
// The calling run's IsEffectCancelled as a test any thread may make (pool threads have no run state of their
// own): long shared operations take it to stop between batches of rows; the body then calls CheckCancellation.
std::function<bool()> CancellationProbe();
void SafeUpdateProgress(int Percent);
void SafeUpdatePreview(Surface *surface, int Percent);
// User-interface thread only: the intermediate picture becomes the document image during a full run.
void ShowPreviewImage(const QImage &Image, int Progress);

// Runs fn on the user-interface thread and waits for it; directly when already there. An exception thrown by
// fn reaches the caller.
void RunOnUiThread(const std::function<void()> &fn);

// The progress bar's update: outside 0 … 100 it hides the bar and releases FCurrentEffectNumber (ui).
void UpdateProgressBar(int Percent);

// Main window destruction: no worker starts its body after this.
void StopEffectsForShutdown();

// Workers still alive. WaitForEffectWorkers keeps the user-interface thread's events flowing (workers may be
// waiting for it) until none is left or the time is up; true when none is left.
int ActiveEffectWorkers();
bool WaitForEffectWorkers(int timeoutMs);

// Starts a worker thread of a tool's own (the manual brush's strokes) that counts among the workers above, so
// shutting down waits for it as for a run. An exception escaping body is swallowed.
void StartEffectWorker(std::function<void()> body);

// Runs of a tool's own that must not overlap a full run (the frames) hold FCurrentEffectNumber like one: the
// claim's serial, or 0 when a run holds the number already (user-interface thread). Releasing gives the number
// back only while this claim still holds it.
uint32_t ClaimEffectNumber(int EffectNumber);
void ReleaseEffectClaim(uint32_t Claim, int EffectNumber);

// The 32-bit millisecond tick the throttles use (differences modulo 2^32). Tests may replace its source.
uint32_t EffectTickNow();
void SetEffectTickSourceForTesting(uint32_t (*source)());
