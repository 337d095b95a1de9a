#pragma once
// F1 and the Help key open the help window from any window of the program. The keys still
// reach the window that has the focus. User-interface thread only.

#include <QObject>

#include <functional>

namespace telvaris {

class HelpKeyFilter : public QObject {
public:
    HelpKeyFilter(std::function<void()> showHelp, QObject* parent) : QObject(parent), m_showHelp(std::move(showHelp)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_showHelp;
    bool m_pending = false;
};

} // namespace telvaris
