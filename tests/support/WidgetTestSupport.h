#pragma once
// Helpers for window tests: the shipped dictionary in either language, a check that the
// visible texts fit their controls, and screenshots for a person to look at.

#include "Translator.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace telvaris {

enum class Language { English, Portuguese };

inline const char* languageCode(Language language)
{
    return language == Language::English ? "en" : "pt";
}

// Shows `language` with the dictionary the program ships.
inline void showLanguage(Translator& translator, Language language)
{
    if (translator.dictionary().size() == 0) {
        ASSERT_TRUE(translator.dictionary().load(QStringLiteral(TELVARIS_SOURCE_DIR "/data/inglPort.tra")));
    }
    translator.setLanguageIsEnglish(language == Language::English);
}

// Every visible button and label lies inside its parent, shows its whole text, and no
// two visible buttons overlap.
inline void expectTextsFit(const QWidget& window)
{
    QList<const QWidget*> buttons;
    for (const QWidget* child : window.findChildren<const QWidget*>()) {
        if (!child->isVisibleTo(&window) || !child->parentWidget())
            continue;
        const QRect inParent = child->parentWidget()->rect();
        EXPECT_TRUE(inParent.contains(child->geometry()))
            << child->objectName().toStdString() << " sticks out of its parent";
        if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->objectName().toStdString() << ": " << button->text().toStdString();
            buttons << button;
        } else if (const auto* label = qobject_cast<const QLabel*>(child); label && !label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->minimumSizeHint().width())
                << label->objectName().toStdString() << ": " << label->text().toStdString();
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
    }
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        for (qsizetype j = i + 1; j < buttons.size(); ++j) {
            if (buttons[i]->parentWidget() == buttons[j]->parentWidget()) {
                EXPECT_FALSE(buttons[i]->geometry().intersects(buttons[j]->geometry()))
                    << buttons[i]->objectName().toStdString() << " overlaps " << buttons[j]->objectName().toStdString();
            }
        }
    }
}

// With TELVARIS_SCREENSHOTS naming a folder, writes the window there as NAME-LANG.png.
inline void saveScreenshot(QWidget& window, const QString& name, Language language)
{
    const QString folder = qEnvironmentVariable("TELVARIS_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + u'-' + QLatin1String(languageCode(language)) + ".png");
    EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
}

// The same for a picture of a window made otherwise (one holding a native OpenGL window).
inline void saveScreenshot(const QPixmap& shot, const QString& name, Language language)
{
    const QString folder = qEnvironmentVariable("TELVARIS_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(QDir(folder).filePath(name + u'-' + QLatin1String(languageCode(language)) + ".png")));
}

} // namespace telvaris
