#include "HelpKeyFilter.h"

#include <QKeyEvent>
#include <QTimer>

namespace telvaris {

bool HelpKeyFilter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_F1 && key != Qt::Key_Help)
        return false;
    // A key the focus widget ignores travels up to its parents as the same event: the help
    // window opens once, after the key has been delivered.
    if (!m_pending) {
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            m_showHelp();
        });
    }
    return false;
}

} // namespace telvaris
