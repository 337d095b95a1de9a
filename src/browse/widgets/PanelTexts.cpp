#include "PanelTexts.h"

#include "GroupNames.h"
#include "Translator.h"

namespace telvaris {

namespace {

// The source name a placement would have had if it kept its photo's original name. A disk
// folder on POSIX joins with "/" (the root "/" already ends with it); every other group
// joins with a backslash.
QString spelledSourceName(const PlacementRow& placement, const PhotoRow& photo)
{
    const QString name = placement.Name + photo.Extension;
    if (isPosixGroup(placement.Group))
        return placement.Group.endsWith(u'/') ? placement.Group + name : placement.Group + u'/' + name;
    return placement.Group + u'\\' + name;
}

} // namespace

QString OriginalNameLabel(const PlacementRow& placement, const PhotoRow& photo)
{
    if (spelledSourceName(placement, photo) == photo.NameOriginal)
        return QString();
    constexpr qsizetype tailLength = 51;
    return TranslateText(QStringLiteral("Origin=")) + photo.NameOriginal.right(tailLength);
}

QString FittedPanelName(const QString& name, const QFontMetrics& metrics, int width)
{
    return metrics.elidedText(name, Qt::ElideLeft, width);
}

QString WidthXheightLabel(const PhotoRow& photo)
{
    return QString::number(photo.Width) + u'x' + QString::number(photo.Height);
}

} // namespace telvaris
