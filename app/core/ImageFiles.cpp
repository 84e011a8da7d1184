/*
 * Encodes pictures and writes them to disk as whole files. EncoderFormatFor maps an extension to a
 * Qt writer format, and FitsFormat refuses sizes that format cannot hold. EncodeImageBytes
 * converts the picture to a layout the writer takes and sets 300 dpi in its density fields.
 * EncodeImageFile chains these, optionally adds the ImageStamps resolution data, and hands the
 * bytes to WriteFileReplacing. That function writes a temporary file beside the target, syncs it
 * and renames it over the target, publishing the temporary name in a fixed table. The handler from
 * RemoveTemporaryFilesOnSignals unlinks the names in that table.
 */
#include "app/core/ImageFiles.h"

#include "app/core/ImageStamps.h"
#include "engine/Raster.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// 11811 dots per metre × 0.0254 metres per inch = 299.9994, rounded to 300.
constexpr int kDotsPerMetre300 = 11811; // 300 dots per inch
}

QString EncoderFormatFor(const QString &fileName)
{
    // Matching uses the lower-cased suffix: "Photo.JPG" gives "jpeg" and "scan.TIF" gives "tiff".
    // Any other suffix gives an empty string, which callers treat as unwritable.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("jpeg");
    if (ext == QLatin1String("png") || ext == QLatin1String("webp"))
        return ext;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return QStringLiteral("tiff");
    return {};
}

namespace {

// The longest side each writer takes (JPEG's format, WebP's format, libpng's default limit): said plainly rather
// than as the writer's "Unknown error".
bool FitsFormat(QSize size, const QString &format, QString *error)
{
    // An empty or unknown format has no limit here, so it always fits. A 70000 × 100 picture fails
    // for JPEG because 70000 > 65500.
    const int longestSide = format == QLatin1String("jpeg") ? 65500
                            : format == QLatin1String("webp") ? 16383
                            : format == QLatin1String("png")  ? 1000000
                                                              : std::numeric_limits<int>::max();
    if (std::max(size.width(), size.height()) <= longestSide)
        return true;
    if (error)
        *error = QStringLiteral("The picture is too large for a %1 file (%2 × %3 pixels; at most %4 on a side).")
                     .arg(format.toUpper())
                     .arg(size.width())
                     .arg(size.height())
                     .arg(longestSide);
    return false;
}

} // namespace

bool FitsOutputType(QSize size, const QString &path, QString *error)
{
    // An unsupported extension gives an empty format, which FitsFormat lets through.
    return FitsFormat(size, EncoderFormatFor(path), error);
}

bool EncodeImageBytes(const QImage &image, const QString &format, int quality, QByteArray *bytes, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (image.isNull())
        return fail(QStringLiteral("There is no picture to save."));
    // On failure, FitsFormat has already put its own sentence into error.
    if (!FitsFormat(image.size(), format, error))
        return false;
    // The writer encodes straight into *bytes through this buffer.
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format.toLatin1());
    writer.setQuality(quality);
    // JPEG has no alpha: transparent areas are written over white rather than as black.
    QImage toWrite;
    if (format == QLatin1String("jpeg") && image.hasAlphaChannel()) {
        toWrite = QImage(image.size(), QImage::Format_RGB32);
        if (!toWrite.isNull()) {
            toWrite.fill(Qt::white);
            QPainter(&toWrite).drawImage(0, 0, image);
        }
    } else if (format == QLatin1String("png")) {
        toWrite = InWriterFormat(image);
    } else if (format == QLatin1String("webp")) {
        // The layout Qt's WebP writer converts to; done here so that a failed copy is seen.
        toWrite = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    } else {
        toWrite = image;
    }
    // Short of memory a conversion gives a null picture, which Qt's writers would go on to read.
    if (toWrite.isNull())
        return fail(QStringLiteral("Not enough memory to save this picture."));
    // Every format gets 300 dpi in whatever density fields its writer stores; the stamps in
    // EncodeImageFile are added separately.
    toWrite.setDotsPerMeterX(kDotsPerMetre300);
    toWrite.setDotsPerMeterY(kDotsPerMetre300);
    // A writer failure reports Qt's own error string.
    if (!writer.write(toWrite))
        return fail(writer.errorString());
    return true;
}

bool EncodeImageFile(const QImage &image, const QString &path, int quality, QString *error, bool stampResolution)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (image.isNull())
        return fail(QStringLiteral("There is no picture to save."));
    const QString format = EncoderFormatFor(path);
    if (format.isEmpty())
        return fail(QStringLiteral("Unsupported file type: %1").arg(QFileInfo(path).suffix()));

    QByteArray bytes;
    // Stamps go on the encoded bytes, so the writer's density fields and the added segment or
    // chunk both say 300 dpi.
    if (!EncodeImageBytes(image, format, quality, &bytes, error))
        return false;
    if (stampResolution && format == QLatin1String("jpeg"))
        bytes = StampJpeg300(bytes);
    else if (stampResolution && format == QLatin1String("png"))
        bytes = StampPng300(bytes);

    // Only finished bytes reach the file system, through the temporary-file-and-rename write.
    return WriteFileReplacing(path, bytes, error);
}

namespace {

// The temporary files being written, for the signal handler: a slot is claimed (1), its name filled in and
// then published (2); the handler only reads published names.
constexpr int kTemporarySlots = 8;
// State 0 is free, 1 is claimed with the name being copied, and 2 is published and visible to the
// handler. name is a fixed array in static storage, so the handler reads no heap memory.
struct TemporarySlot {
    std::atomic<int> state{0};
    char name[4096];
};
TemporarySlot g_temporaries[kTemporarySlots];

int PublishTemporary(const QByteArray &name)
{
    // A name of 4096 bytes or more leaves no room for its terminating NUL, so it is not published.
    if (name.size() >= qsizetype(sizeof(TemporarySlot::name)))
        return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int expected = 0;
        // The compare-exchange claims a free slot atomically, so two concurrent writes never fill
        // the same slot.
        if (g_temporaries[i].state.compare_exchange_strong(expected, 1)) {
            // size + 1 also copies QByteArray's terminating NUL, so unlink gets a C string. The
            // store of 2 after the copy makes the name visible only once it is complete.
            std::memcpy(g_temporaries[i].name, name.constData(), size_t(name.size()) + 1);
            g_temporaries[i].state.store(2);
            return i;
        }
    }
    return -1; // more writes at once than slots: that one is only cleaned up on failure, not on a signal
}

void WithdrawTemporary(int slot)
{
    // Accepts −1 from a failed publish, so callers need no check.
    if (slot >= 0)
        g_temporaries[slot].state.store(0);
}

void RemoveTemporariesAndEnd(int signalNumber)
{
    // Only state 2 is read, because a slot at 1 may hold half a name.
    for (TemporarySlot &slot : g_temporaries)
        if (slot.state.load() == 2)
            unlink(slot.name);
    // Restoring the default action and raising the signal again ends the process as the signal
    // would have.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// The mode a newly created file gets: 0666 less the process's umask (read without changing it).
mode_t NewFileMode()
{
    // The mask is read from the kernel's status file because umask() can only be read by setting
    // it. Example: Umask 0022 gives 0666 & ~022 = 0644. When the file or line is missing or
    // unparsable, the result is 0644.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(0666 & ~mask);
            }
    return 0644;
}

// Test aid: DRAWVISTA_TEST_WRITE_PAUSE_MS holds a finished temporary file that long before the rename, so a
// test can interrupt a write at that point.
void PauseBeforeRenameForTests()
{
    // Read once, on the first write that reaches this point.
    static const int pause = qEnvironmentVariableIntValue("DRAWVISTA_TEST_WRITE_PAUSE_MS");
    if (pause > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
}

} // namespace

QString FileErrorSentence(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return QStringLiteral("No space left on the device.");
    case EDQUOT:
        return QStringLiteral("The disk quota is used up.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Permission denied.");
    case EROFS:
        return QStringLiteral("The device is read-only.");
    case ENOENT:
        return QStringLiteral("The folder does not exist.");
    case ENOTDIR:
        return QStringLiteral("A part of the path is not a folder.");
    case EISDIR:
        return QStringLiteral("There is a folder of that name.");
    case EFBIG:
        return QStringLiteral("The file would be larger than the device or the limit on file sizes allows.");
    case ENAMETOOLONG:
        return QStringLiteral("The name is too long.");
    case EIO:
        return QStringLiteral("The device reported an input/output error.");
    default:
        // Any other error number gets the C library's message, followed by a full stop.
        return QString::fromLocal8Bit(std::strerror(errorNumber)) + QLatin1Char('.');
    }
}

bool WriteFileReplacing(const QString &path, const QByteArray &bytes, QString *error)
{
    auto fail = [error](int errorNumber) {
        if (error)
            *error = FileErrorSentence(errorNumber);
        return false;
    };
    const QByteArray target = QFile::encodeName(path);
    // mkstemp replaces the six X's in place and creates the file. The temporary therefore sits in
    // the target's folder, and the final rename stays within one file system.
    QByteArray temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return fail(errno);
    // Published only once the file exists. A slot of −1 still lets abandon unlink the file on
    // failure.
    const int slot = PublishTemporary(temporary);
    auto abandon = [&](int errorNumber) {
        unlink(temporary.constData());
        WithdrawTemporary(slot);
        return fail(errorNumber);
    };
    // The permissions a new file would get, or those of the file it replaces (mkstemp makes it private).
    struct stat existing {};
    // Only the permission bits (07777) of an existing target are kept; a missing target gets the
    // mode a plain create would have given.
    const mode_t mode = stat(target.constData(), &existing) == 0 ? mode_t(existing.st_mode & 07777) : NewFileMode();
    if (fchmod(fd, mode) != 0) {
        const int why = errno;
        close(fd);
        return abandon(why);
    }
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // write may store fewer bytes than asked, so the loop advances by the amount written. EINTR is
    // retried, and a write of zero bytes is reported as no space.
    while (left > 0) {
        const ssize_t written = write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int why = written < 0 ? errno : ENOSPC;
            close(fd);
            return abandon(why);
        }
        data += written;
        left -= written;
    }
    // Some file systems report a full disk only when the data reaches it.
    if (fsync(fd) != 0) {
        const int why = errno;
        close(fd);
        return abandon(why);
    }
    // A failed close is handled like a failed write: the temporary is removed.
    if (close(fd) != 0)
        return abandon(errno);
    PauseBeforeRenameForTests();
    // rename replaces the target in one step, so the path holds either the old file or the whole
    // new one. On failure the temporary is removed and the old file stays.
    if (rename(temporary.constData(), target.constData()) != 0)
        return abandon(errno);
    // Withdrawn after the rename; a signal in between only makes the handler unlink a name that no
    // longer exists.
    WithdrawTemporary(slot);
    return true;
}

void RemoveTemporaryFilesOnSignals()
{
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        // A signal that is already ignored stays ignored, and one whose state cannot be read is
        // left alone.
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndEnd;
        // No other signals are blocked while the handler runs, and sa_flags stays zero.
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

bool CheckOutputPath(const QString &path, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(path);
    // Example: "out" gets the no-extension sentence, and "out.bmp" gets the cannot-write sentence.
    if (EncoderFormatFor(path).isEmpty())
        return fail(info.suffix().isEmpty()
                        ? QStringLiteral("The output name has no extension; use .jpg, .png, .webp or .tif.")
                        : QStringLiteral("Drawvista cannot write .%1 files; use .jpg, .png, .webp or .tif.").arg(info.suffix()));
    if (info.isDir())
        return fail(QStringLiteral("There is a folder of that name."));
    // absolutePath is the folder the file would land in, even for a relative name.
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return fail(QStringLiteral("The folder %1 does not exist.").arg(folder.filePath()));
    if (!folder.isDir())
        return fail(QStringLiteral("%1 is not a folder.").arg(folder.filePath()));
    // Both write and search permission on the folder are needed to create the temporary file there
    // and rename it. errno from access supplies the reason.
    if (access(QFile::encodeName(folder.filePath()).constData(), W_OK | X_OK) != 0)
        return fail(QStringLiteral("Cannot write in the folder %1: %2").arg(folder.filePath(), FileErrorSentence(errno)));
    return true;
}
