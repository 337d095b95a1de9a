#include "TFormPhotoManager.h"

#include "SettingsFile.h"
#include "Translator.h"

#include <QColor>
#include <QPalette>

namespace telvaris {

TFormPhotoManager::TFormPhotoManager(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormPhotoManager"));
    setWindowTitle(TranslateText(QStringLiteral("Telvaris Photo Manager")));
    setMinimumSize(780, 580);
    setColorValue(MoneyGreen);
}

void TFormPhotoManager::setColorValue(qint32 colorValue)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(colorValue & 0xFF, (colorValue >> 8) & 0xFF, (colorValue >> 16) & 0xFF));
    setPalette(palette);
    setAutoFillBackground(true);
}

} // namespace telvaris
