// The thumbnail grid shared by the tool panels that offer pictures to choose from (textures, frames).
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;

constexpr int kThumbnailTile = 120;       // a thumbnail's side
constexpr int kThumbnailMargin = 5;       // around each thumbnail
constexpr int kThumbnailPitch = 130;      // tile and margins
constexpr int kToolPreviewSide = 200;     // the panels' preview box

// One thumbnail: a picture (at most the tile's size, centred), its name along the bottom, a blue border while
// selected; a left click calls onClick.
class TThumbnailTile : public QWidget {
public:
    enum class Corners { Square, Rounded };
    TThumbnailTile(const QString &objectName, const QString &name, const QImage &picture, Corners corners,
                   std::function<void()> onClick, QWidget *parent);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_name;
    QImage m_picture;
    Corners m_corners;
    std::function<void()> m_onClick;
    bool m_selected = false;
};

// Places the tiles row by row, as many to a row as availableWidth holds (at least one), and sizes grid to them.
void LayOutThumbnails(const std::vector<QWidget *> &tiles, int availableWidth, QWidget *grid);

// A label in white on the panels' dark background.
QLabel *MakePanelLabel(const QString &objectName, const QString &text, QWidget *parent);
