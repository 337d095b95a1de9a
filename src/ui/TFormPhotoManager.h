#pragma once
// The main window. Owned by main(); user-interface thread only.

#include <QMainWindow>

namespace telvaris {

class TFormPhotoManager : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormPhotoManager(QWidget* parent = nullptr);

    // Colour values are blue * 65536 + green * 256 + red, as the settings file keeps them.
    void setColorValue(qint32 colorValue);
};

} // namespace telvaris
