/*
 * Holds one static table pairing each picture's catalogue entry with the function that makes it,
 * and answers every lookup by name from that table. GeneratedPictures copies the entries once, in
 * table order, so FindGeneratedPicture can hand out pointers that stay valid. GeneratePicture runs
 * the matching maker afresh on each call and keeps nothing. PixelDigest hashes an image's size and
 * pixels so two renderings can be compared whatever their storage format.
 */
#include "resources/generator/Pictures.h"

#include <QCryptographicHash>
#include <functional>

namespace gen {

namespace {

// A catalogue entry and the callable that produces its picture; the frames share MakeFrame through
// small lambdas that fix the frame number.
struct Maker {
    PictureInfo info;
    std::function<QImage()> make;
};

const std::vector<Maker> &Makers()
{
    // Built once, on first use, as a function-local static, so its initialisation is thread-safe;
    // its order is the order GeneratedPictures reports.
    static const std::vector<Maker> makers{
        {{"DefaultBrushes", "DefaultBrushes.png", 2048, 1536}, MakeDefaultBrushes},
        {{"PastelBrushes", "PastelBrushes.png", 2048, 512}, MakePastelBrushes},
        {{"WatercolorBrushes", "WatercolorBrushes.png", 2048, 768}, MakeWatercolorBrushes},
        {{"TemplateMatchingBrushes", "TemplateMatchingBrushes.png", 1250, 2000}, MakeTemplateMatchingBrushes},
        {{"PencilTexture", "PencilTexture.png", 512, 166}, MakePencilTexture},
        {{"OldFilmTexture", "OldFilmTexture.png", 2904, 2064}, MakeOldFilmTexture},
        {{"PaperTexture", "PaperTexture.png", 829, 829}, MakePaperTexture},
        {{"WatercolorTexture", "WatercolorTexture.png", 1024, 1024}, MakeWatercolorTexture},
        {{"TextureList/Canvas", "TextureCanvas.png", 1024, 1024}, MakeCanvasTexture},
        {{"TextureList/Paper", "TexturePaper.png", 1024, 1024}, MakePaperListTexture},
        {{"TextureList/Impasto", "TextureImpasto.png", 1024, 1024}, MakeImpastoTexture},
        {{"TextureList/watercolor", "TextureWatercolor.png", 1024, 1024}, MakeWatercolorListTexture},
        {{"TextureList/cardboard", "TextureCardboard.png", 1024, 1024}, MakeCardboardTexture},
        {{"TextureList/fabric", "TextureFabric.png", 1024, 1024}, MakeFabricTexture},
        {{"FrameList/1", "Frame1.png", 2225, 2196}, [] { return MakeFrame(1); }},
        {{"FrameList/2", "Frame2.png", 2244, 2424}, [] { return MakeFrame(2); }},
        {{"FrameList/3", "Frame3.png", 1122, 1212}, [] { return MakeFrame(3); }},
        {{"FrameList/4", "Frame4.png", 816, 1456}, [] { return MakeFrame(4); }},
        {{"FrameList/5", "Frame5.png", 2260, 3000}, [] { return MakeFrame(5); }},
        {{"FrameList/6", "Frame6.png", 1100, 1100}, [] { return MakeFrame(6); }},
        {{"FrameList/7", "Frame7.png", 2024, 2416}, [] { return MakeFrame(7); }},
    };
    return makers;
}

} // namespace

const std::vector<PictureInfo> &GeneratedPictures()
{
    // Copied once from the makers, so pointers returned by FindGeneratedPicture stay valid for the
    // rest of the program.
    static const std::vector<PictureInfo> infos = [] {
        std::vector<PictureInfo> list;
        for (const Maker &m : Makers())
            list.push_back(m.info);
        return list;
    }();
    return infos;
}

// A linear search on the exact name; the first match wins, and nullptr means the name is unknown.
const PictureInfo *FindGeneratedPicture(const QString &name)
{
    for (const PictureInfo &info : GeneratedPictures())
        if (info.name == name)
            return &info;
    return nullptr;
}

// A name that matches nothing gives a default-constructed, null QImage.
QImage GeneratePicture(const QString &name)
{
    for (const Maker &m : Makers())
        if (m.info.name == name)
            return m.make();
    return {};
}

QString PixelDigest(const QImage &image)
{
    // Converting first makes Grayscale8, RGB32 and ARGB32 images with the same visible pixels
    // yield the same bytes; RGB32 pixels come out with alpha 255.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The size goes in first, so a 2×8 and a 4×4 image with identical pixel bytes still give
    // different digests.
    const QByteArray size = QByteArray::number(argb.width()) + 'x' + QByteArray::number(argb.height());
    hash.addData(size);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        // Fully transparent pixels compare equal whatever colour they carry.
        QByteArray bytes(argb.width() * 4, 0);
        auto *out = reinterpret_cast<uchar *>(bytes.data());
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = qAlpha(row[x]) ? row[x] : 0u;
            // Bytes are written explicitly in A, R, G, B order, so the digest does not depend on
            // how the machine orders the bytes of a QRgb in memory.
            out[4 * x + 0] = uchar(qAlpha(p));
            out[4 * x + 1] = uchar(qRed(p));
            out[4 * x + 2] = uchar(qGreen(p));
            out[4 * x + 3] = uchar(qBlue(p));
        }
        hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace gen
