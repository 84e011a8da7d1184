#pragma once
// Memory: how much a run may take, how much it will need, and whether an allocation has failed.
//
// Qt hands back a null QImage when memory runs out, and much of Qt and the effects go on with it; a run that
// cannot tell would pass a damaged picture off as its result. So every failed malloc, calloc and realloc of the
// process is counted here (not in sanitizer builds, whose allocators stand in), and the driver discards a run
// during which the count moved.

#include <QSize>
#include <QString>
#include <cstdint>

// Failed allocations since the program started.
uint64_t AllocationFailures();

// The bytes the process may still allocate: the least of the memory the system has available, the room left
// under the cgroup's limit and the room left under the address-space limit (ulimit -v).
uint64_t AvailableMemoryBytes();

// A generous estimate of the most memory a full run of the effect holds at once on a picture of this size,
// the document's own pictures included.
uint64_t EstimatedPeakBytes(int effectNumber, QSize picture);

// "Not enough memory for this picture (W × H)", the sentence every memory failure ends with.
QString NotEnoughMemoryMessage(QSize picture);
