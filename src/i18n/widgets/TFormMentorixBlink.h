#pragma once
// The assistant's blinking: one control at a time gets an altered look by its kind, and
// always gets its own look back, whatever happened to it in between. User-interface
// thread only.

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

class QTabBar;

namespace telvaris {

class TFormMentorixBlink {
public:
    // How a control blinks.
    enum class Kind {
        Nothing,
        SpeedButton,        // flat look on and off
        PlainButton,        // the caption disappears and comes back
        TabSheet,           // its tab highlighted
        Colours,            // combo box, edit, group box: background and font in contrast
        FontColour,         // check box, bitmap button with a caption
        PanelColour,        // panel: background in contrast
        Glyph,              // bitmap button without a caption: its picture exchanged
    };
    static Kind kindOf(const QWidget* control);

    // Gives `control` its altered look; a control altered before gets its look back first.
    void alter(QWidget* control);
    // The altered control, if any, gets its own look back.
    void restore();
    QWidget* altered() const { return m_control; }

private:
    QPointer<QWidget> m_control;
    Kind m_kind = Kind::Nothing;
    QString m_savedCaption; // BlinkSavedCaption
    QString m_captionLanguage;
    bool m_autoRaise = false;
    QPalette m_palette;
    bool m_ownPalette = false;
    bool m_autoFill = false;
    QIcon m_icon;
    QPointer<QTabBar> m_tabBar;
    QColor m_tabColour;
};

} // namespace telvaris
