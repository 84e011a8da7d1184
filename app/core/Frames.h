#pragma once
// "Add a frame" without widgets: finding a frame picture's window, laying a frame around the picture (its corners
// at their own size, its sides stretched, a margin of a chosen width and colour between frame and picture), and
// the two runs that give the document a framed state on a thread of their own: the picture frame and the
// brushstroke frame (effect 900). Both enlarge the source and the result together and store one history entry.

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRgb>
#include <functional>

class Document;

// The frame's window for laying it: from the centre (FW div 2, FH div 2) outwards along the centre row and column,
// Left = 1 + the first x going left whose pixel is opaque (alpha ≥ 251), else 0; Right = the first x going right
// that is opaque, else FW; Top and Bottom likewise along the centre column. As a rectangle [Left, Right) ×
// [Top, Bottom). A frame without any opaque pixel on its centre lines, or one whose pixels cannot be read, is
// all window.
QRect FindFrameWindow(const QImage &frame);

// The window the panel's preview shows, as fractions of the frame's width and height (alpha above 200 counts as
// frame here). (0, 0, 1, 1) for an empty frame.
QRectF FrameApertureFractions(const QImage &frame);

// The framed picture: FinalW = BorderL + 2M + ImgW + BorderR by FinalH likewise, transparent where the frame is;
// the margin colour over the ring from one pixel under the frame's inner edge to the picture, the picture at
// (BorderL + M, BorderT + M), the frame drawn in nine parts by its window over the whole. Null when the size is
// unusable or an input is missing.
QImage ComposeFramedImage(const QImage &image, const QImage &frame, const QRect &window, int margin, QRgb marginColour);

// A frame laid around both document pictures at once (the command line and the tests): one history entry.
bool FrameDocument(Document &doc, const QImage &frame, int margin, QRgb marginColour);

// ApplySelectedFrame: the repository's frame (the one applied last) laid around both pictures on a worker, from
// copies made here. The run holds FCurrentEffectNumber (901) so that no effect run, undo or tool interleaves
// with it. Refused (false) without a frame or a picture, while a run is under way, or when the copies cannot
// be made ("Memory error before thread.", shown through the document). onDone(applied) runs on the
// user-interface thread at the very end.
bool ApplySelectedFrame(Document &doc, int AMarginSize, QRgb AMarginColor, std::function<void(bool)> onDone = {});

// AddBrushstrokesFrame: effect 900 on a worker. FCurrentEffectNumber is 900 from here until the end; progress
// goes to the progress bar at most every 100 ms. Escape (Cancel) stops it with the document unchanged. false when
// refused (a run holds the effect number, or there is no picture). onDone(applied) as above.
bool AddBrushstrokesFrame(Document &doc, QRgb ABorderColor, int ABorderWidth, int ABrushSize,
                          std::function<void(bool)> onDone = {});
