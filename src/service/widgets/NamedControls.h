#pragma once
// The Internet page's controls are made in code under the names the assistant and the tests
// find them by.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace telvaris {

inline QPushButton* namedButton(QWidget* parent, const char* name, const char* text)
{
    auto* made = new QPushButton(QString::fromLatin1(text), parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

inline QLabel* namedLabel(QWidget* parent, const char* name, const char* text)
{
    auto* made = new QLabel(QString::fromLatin1(text), parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

inline QLineEdit* namedEdit(QWidget* parent, const char* name, bool password)
{
    auto* made = new QLineEdit(parent);
    made->setObjectName(QLatin1String(name));
    if (password)
        made->setEchoMode(QLineEdit::Password);
    return made;
}

inline QListWidget* namedList(QWidget* parent, const char* name)
{
    auto* made = new QListWidget(parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

// The widget to lay a sub-page's controls on: it scrolls inside `page` when the window is
// too small for them, rather than squeezing them until their texts no longer fit.
inline QWidget* scrolledContent(QWidget* page)
{
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return content;
}

} // namespace telvaris
