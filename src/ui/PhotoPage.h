#pragma once
// The "Photo" page: the current photo's reduced copy, its name, date and time, its size and
// format, the record navigator on the placements and "Stretch"; and the second record
// navigator, on the "Browse" page of the top-left page control. It follows the views'
// current row and writes edits through the catalogue's rules. User-interface thread only.

#include <QObject>

class QToolButton;
class QWidget;

namespace telvaris {

class Catalogue;
class PhotoViews;
class PictureStore;
class TFormPhotoManager;

class PhotoPage : public QObject {
    Q_OBJECT
public:
    PhotoPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views);

    // Shows the current photo (steps 4 and 5 of the status line); hides the picture when the
    // search found nothing.
    void showCurrentPhoto();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The record navigator's buttons inside `navigator`, named after it.
    void buildNavigator(QWidget* navigator, bool withInsert);
    void DBEdit1Post();
    void deleteCurrentPlacement();
    void moveCurrent(bool (*move)(Catalogue&));

    TFormPhotoManager& m_window;
    Catalogue& m_catalogue;
    PhotoViews& m_views;
    bool m_showing = false; // the pickers are being set, not edited
};

} // namespace telvaris
