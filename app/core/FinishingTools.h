#pragma once
// The finishing tools' changes of the document, without widgets: each gives the document a new state and ends
// with a history entry, or changes nothing and returns false. Crop, resize and rotate change the source and the
// result together, so later effects and the split view keep working on matching pictures.

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

class Document;

// The texture tool's "Apply texture": the texture laid once over the document image.
bool ApplyTextureToDocument(Document &doc, const QImage &texture, int strength, float scale);

// The crop rectangle in image pixels for a selection in canvas coordinates at zoom Z and pan offset, cut to the
// source: left = trunc((x − pan x) / Z), top likewise, right = left + trunc(width / Z), bottom = top + trunc(height / Z).
QRect CropRectangleInImage(const QRectF &selection, float zoom, QPointF pan, QSize source);
// Both pictures become their part inside rect; nothing when no part of either is left.
bool CropDocument(Document &doc, const QRect &rect);

// Both pictures drawn into NewWidth × NewHeight with the cubic resampler (B = C = 1/3); proportions are whatever
// the two numbers say. Nothing for sizes below 1 or too large to hold.
bool ResizeDocument(Document &doc, int NewWidth, int NewHeight);

// A quarter turn of both pictures; nothing unless both exist.
bool RotateDocument(Document &doc, bool clockwise);
