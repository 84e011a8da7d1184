#pragma once
// The full-screen viewer: the document image fitted on white with a soft shadow; any click or key closes it.

#include <QDialog>
#include <QImage>

class TFullScreenForm : public QDialog {
    Q_OBJECT
public:
    TFullScreenForm(QWidget *owner, const QImage &image);
    // The rectangle the image is drawn into for a drawing area of the given size.
    static QRectF ImageRectFor(const QSizeF &area, const QSize &image);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyReleaseEvent(QKeyEvent *) override;

private:
    QImage m_image;
    QImage m_shown; // the fitted rendition, made once per size
};
