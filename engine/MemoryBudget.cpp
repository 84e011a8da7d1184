#include "engine/MemoryBudget.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DRAWVISTA_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DRAWVISTA_SANITIZER_ALLOCATOR 1
#endif

namespace {
std::atomic<uint64_t> g_allocationFailures{0};
}

#if !defined(DRAWVISTA_SANITIZER_ALLOCATOR) && defined(__GLIBC__)
// glibc's own entry points; the definitions below stand in front of them for the whole process and only count
// what comes back empty.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    if (!p && size)
        g_allocationFailures.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    if (!p && count && size)
        g_allocationFailures.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void *realloc(void *pointer, size_t size)
{
    void *p = __libc_realloc(pointer, size);
    if (!p && size)
        g_allocationFailures.fetch_add(1, std::memory_order_relaxed);
    return p;
}
}
#endif

uint64_t AllocationFailures()
{
    return g_allocationFailures.load(std::memory_order_relaxed);
}

namespace {

constexpr uint64_t kUnlimited = UINT64_MAX;

QByteArray ReadSmallFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

// A number of bytes from a cgroup file, kUnlimited for "max" or anything unreadable.
uint64_t CgroupNumber(const QString &path)
{
    bool ok = false;
    const uint64_t value = ReadSmallFile(path).trimmed().toULongLong(&ok);
    return ok ? value : kUnlimited;
}

uint64_t SystemAvailable()
{
    // MemAvailable counts the page cache the kernel can give back; sysconf's free pages do not.
    for (const QByteArray &line : ReadSmallFile(QStringLiteral("/proc/meminfo")).split('\n'))
        if (line.startsWith("MemAvailable:")) {
            bool ok = false;
            const uint64_t kb = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
            if (ok)
                return kb * 1024;
        }
    const long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : kUnlimited;
}

uint64_t CgroupRoom()
{
    uint64_t room = kUnlimited;
    for (const QByteArray &line : ReadSmallFile(QStringLiteral("/proc/self/cgroup")).split('\n')) {
        if (line.startsWith("0::")) { // cgroup v2
            const QString dir = QStringLiteral("/sys/fs/cgroup") + QString::fromUtf8(line.mid(3)).trimmed();
            const uint64_t limit = CgroupNumber(dir + QStringLiteral("/memory.max"));
            const uint64_t used = CgroupNumber(dir + QStringLiteral("/memory.current"));
            if (limit != kUnlimited && used != kUnlimited)
                room = std::min(room, limit > used ? limit - used : 0);
        }
    }
    const uint64_t v1Limit = CgroupNumber(QStringLiteral("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
    const uint64_t v1Used = CgroupNumber(QStringLiteral("/sys/fs/cgroup/memory/memory.usage_in_bytes"));
    if (v1Limit != kUnlimited && v1Used != kUnlimited && v1Limit < (uint64_t(1) << 60))
        room = std::min(room, v1Limit > v1Used ? v1Limit - v1Used : 0);
    return room;
}

uint64_t AddressSpaceRoom()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUnlimited;
    const long pageSize = sysconf(_SC_PAGESIZE);
    bool ok = false;
    const uint64_t pages = ReadSmallFile(QStringLiteral("/proc/self/statm")).split(' ').value(0).toULongLong(&ok);
    if (!ok || pageSize <= 0)
        return kUnlimited;
    const uint64_t used = pages * uint64_t(pageSize);
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

} // namespace

uint64_t AvailableMemoryBytes()
{
    return std::min({SystemAvailable(), CgroupRoom(), AddressSpaceRoom()});
}

uint64_t EstimatedPeakBytes(int effectNumber, QSize picture)
{
    // Pictures held at once, in units of one 32-bit picture of this size: the growth of the peak resident set of
    // a command-line run on a 3200 × 2400 picture over the picture's own size, plus two for safety. Effects not
    // listed take 10. Beyond the pictures, a run holds fixed working memory (Qt, brush sheets, tables, textures).
    struct Weight {
        int effect;
        int pictures;
    };
    static constexpr Weight kHeavy[] = {
        {100, 9}, {101, 11}, {102, 11}, {200, 9}, {201, 9},  {202, 11}, {300, 12}, {301, 10},
        {302, 10}, {303, 11}, {304, 12}, {305, 12}, {400, 9}, {401, 8}, {402, 10}, {403, 9},
    };
    int pictures = 10;
    for (const Weight &weight : kHeavy)
        if (weight.effect == effectNumber)
            pictures = weight.pictures;
    const uint64_t pictureBytes = uint64_t(std::max(picture.width(), 0)) * uint64_t(std::max(picture.height(), 0)) * 4;
    return pictureBytes * uint64_t(pictures) + (64u << 20);
}

QString NotEnoughMemoryMessage(QSize picture)
{
    return QStringLiteral("Not enough memory for this picture (%1 × %2)").arg(picture.width()).arg(picture.height());
}
