#pragma once
// The Internet page's controls are made in code under the names the assistant and the tests
// find them by.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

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

} // namespace telvaris
