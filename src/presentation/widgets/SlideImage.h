#pragma once
// Image1 of the slide show: the picture centred on black, scaled down to fit with its
// proportions kept; stretched, it is scaled up as well to fill the window one way. Mouse
// presses go on to the window. Owned by the slide show window; user-interface thread only.

#include <QImage>
#include <QWidget>

namespace telvaris {

class SlideImage : public QWidget {
public:
    explicit SlideImage(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    void clear() { setPicture(QImage()); }
    void setStretch(bool stretch);
    bool stretch() const { return m_stretch; }
    // Where the picture lies in a widget of `area`.
    QRect pictureRect(QSize area) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QImage m_scaled;
    qint64 m_scaledFrom = 0;
    bool m_stretch = false;
};

} // namespace telvaris
