#pragma once
// Places child widgets by their design rectangle and the edges they are anchored to, as the
// window's design describes them: an anchored edge keeps its distance to the same edge of
// the parent, an edge that is not anchored keeps the widget's design size. User-interface
// thread only.

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

namespace telvaris {

class AnchorLayout : public QLayout {
public:
    AnchorLayout(QWidget* parent, QSize designSize);
    ~AnchorLayout() override;

    void addAnchored(QWidget* widget, QRect design, Qt::Edges anchors);
    // Moves `widget` to another design rectangle, keeping its anchors.
    void setDesign(const QWidget* widget, QRect design);
    QRect design(const QWidget* widget) const;
    // Where `widget` goes in a parent of `size`; its design rectangle for an unknown widget.
    QRect placeFor(const QWidget* widget, QSize size) const;

    void addItem(QLayoutItem* item) override;
    QSize sizeHint() const override { return m_designSize; }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }

private:
    struct Anchored {
        QLayoutItem* item;
        QRect design;
        Qt::Edges anchors;
    };
    QRect place(const Anchored& anchored, QSize size) const;

    QSize m_designSize;
    QList<Anchored> m_items;
};

} // namespace telvaris
