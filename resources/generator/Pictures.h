#pragma once
// The catalogue of the built-in pictures the generator makes, and the functions that make them.

#include <QImage>
#include <QString>
#include <vector>

namespace gen {

struct PictureInfo {
    QString name;   // the repository's name: "DefaultBrushes", "TextureList/Canvas", "FrameList/1" …
    QString file;   // file name under the pictures folder
    int width;
    int height;
};

// Every generated picture, in the order they are made.
const std::vector<PictureInfo> &GeneratedPictures();
const PictureInfo *FindGeneratedPicture(const QString &name);

// Makes one picture: grey pictures come as Format_Grayscale8, opaque ones as Format_RGB32 and the others as
// Format_ARGB32 (straight alpha). A null image for an unknown name.
QImage GeneratePicture(const QString &name);

// SHA-256 of the picture's pixels as straight ARGB, with its size: equal for equal pixels whatever the format.
QString PixelDigest(const QImage &image);

// The makers, one per kind (each file of the generator holds one family).
QImage MakeDefaultBrushes();
QImage MakePastelBrushes();
QImage MakeWatercolorBrushes();
QImage MakeTemplateMatchingBrushes();
QImage MakePencilTexture();
QImage MakeOldFilmTexture();
QImage MakePaperTexture();
QImage MakeWatercolorTexture();
QImage MakeCanvasTexture();
QImage MakePaperListTexture();
QImage MakeImpastoTexture();
QImage MakeWatercolorListTexture();
QImage MakeCardboardTexture();
QImage MakeFabricTexture();
QImage MakeFrame(int number);

} // namespace gen
