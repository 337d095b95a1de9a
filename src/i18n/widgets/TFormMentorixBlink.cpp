/*
 * Gives one control at a time an altered look chosen by its kind, and puts back exactly what it
 * changed. kindOf sorts a control by its widget class; alter first restores any earlier control,
 * then saves the palette, whether the palette was set on the control itself and the auto-fill
 * flag, and changes only what its kind uses. restore clears the kind and the pointer before
 * acting, so a second call does nothing, and a control destroyed meanwhile is simply forgotten.
 */
#include "TFormMentorixBlink.h"

#include "CommonRoutines.h"
#include "Translator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace telvaris {

namespace {

// Returns the tab widget only when the widget's grandparent is a QTabWidget that lists it as a
// page; a widget nested deeper, or with no parent, gives nullptr. `page` must not be null.
QTabWidget* pageControlOf(const QWidget* page)
{
    // A page lives in the tab widget's stack.
    QWidget* stack = page->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(const_cast<QWidget*>(page)) >= 0 ? tabs : nullptr;
}

// Each listed role gets the contrast of its current colour.
void contrast(QPalette& palette, std::initializer_list<QPalette::ColorRole> roles)
{
    for (QPalette::ColorRole role : roles)
        palette.setColor(role, ContrastColor(palette.color(role)));
}

// The picture shown in place of a button's own: its colours turned into their contrast.
QIcon contrastIcon(const QIcon& icon, QSize size)
{
    // Converted to ARGB32 so the inversion flips the colours and keeps the transparency; the icon
    // is drawn at the button's icon size only.
    QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    image.invertPixels(QImage::InvertRgb);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

// A push button without an icon is PlainButton; with an icon, an empty caption gives Glyph and a
// caption gives FontColour.
TFormMentorixBlink::Kind TFormMentorixBlink::kindOf(const QWidget* control)
{
    if (!control)
        return Kind::Nothing;
    if (qobject_cast<const QToolButton*>(control))
        return Kind::SpeedButton;
    if (auto* button = qobject_cast<const QPushButton*>(control)) {
        if (button->icon().isNull())
            return Kind::PlainButton;
        return button->text().isEmpty() ? Kind::Glyph : Kind::FontColour;
    }
    if (pageControlOf(control))
        return Kind::TabSheet;
    if (qobject_cast<const QComboBox*>(control) || qobject_cast<const QLineEdit*>(control)
        || qobject_cast<const QGroupBox*>(control))
        return Kind::Colours;
    if (qobject_cast<const QCheckBox*>(control))
        return Kind::FontColour;
    // An exact class match: QFrame subclasses such as QLabel fall through to Nothing.
    if (control->metaObject() == &QFrame::staticMetaObject)
        return Kind::PanelColour;
    return Kind::Nothing;
}

void TFormMentorixBlink::alter(QWidget* control)
{
    // Restoring first keeps a single control altered and keeps its saved state from being
    // overwritten by the next control's.
    restore();
    m_kind = kindOf(control);
    if (m_kind == Kind::Nothing)
        return;
    m_control = control;
    // Saved before any change, so restore can tell a palette of the control's own from an
    // inherited one.
    m_palette = control->palette();
    m_ownPalette = control->testAttribute(Qt::WA_SetPalette);
    m_autoFill = control->autoFillBackground();
    QPalette altered = m_palette;
    switch (m_kind) {
    case Kind::SpeedButton: {
        auto* button = static_cast<QToolButton*>(control);
        m_autoRaise = button->autoRaise();
        // The flag is inverted from its current value, so the button changes look whichever way it
        // was set.
        button->setAutoRaise(!m_autoRaise);
        break;
    }
    case Kind::PlainButton: {
        auto* button = static_cast<QPushButton*>(control);
        m_savedCaption = button->text();
        // Remembered so restore can tell whether the language changed while the caption was blank.
        m_captionLanguage = appTranslator().appliedLanguage();
        button->setText(QString());
        break;
    }
    case Kind::TabSheet: {
        QTabWidget* tabs = pageControlOf(control);
        m_tabBar = tabs->tabBar();
        const int index = tabs->indexOf(control);
        m_tabColour = m_tabBar->tabTextColor(index);
        // The tab's caption takes the tab bar's Highlight colour.
        m_tabBar->setTabTextColor(index, m_tabBar->palette().color(QPalette::Highlight));
        break;
    }
    case Kind::Colours:
        contrast(altered, {QPalette::Base, QPalette::Window, QPalette::Button, QPalette::Text, QPalette::WindowText,
                           QPalette::ButtonText});
        control->setAutoFillBackground(true);
        control->setPalette(altered);
        break;
    case Kind::FontColour:
        contrast(altered, {QPalette::WindowText, QPalette::ButtonText, QPalette::Text});
        control->setPalette(altered);
        break;
    case Kind::PanelColour:
        contrast(altered, {QPalette::Window});
        control->setAutoFillBackground(true);
        control->setPalette(altered);
        break;
    case Kind::Glyph: {
        auto* button = static_cast<QPushButton*>(control);
        m_icon = button->icon();
        button->setIcon(contrastIcon(m_icon, button->iconSize()));
        break;
    }
    case Kind::Nothing:
        break;
    }
}

void TFormMentorixBlink::restore()
{
    // State is cleared first: if anything below returns early, nothing stays marked as altered.
    const Kind kind = std::exchange(m_kind, Kind::Nothing);
    QPointer<QWidget> control = std::exchange(m_control, nullptr);
    if (!control)
        return;
    switch (kind) {
    case Kind::SpeedButton:
        static_cast<QToolButton*>(control.data())->setAutoRaise(m_autoRaise);
        break;
    case Kind::PlainButton: {
        // A language switch while the caption was away finds no caption to translate.
        QString caption = m_savedCaption;
        if (m_captionLanguage != appTranslator().appliedLanguage())
            caption = TranslateText(caption, false, control->objectName());
        static_cast<QPushButton*>(control.data())->setText(caption);
        break;
    }
    case Kind::TabSheet:
        if (m_tabBar) {
            // The index is looked up again because the tab may have moved; a page no longer in a
            // tab widget keeps whatever colour it has.
            if (QTabWidget* tabs = pageControlOf(control))
                m_tabBar->setTabTextColor(tabs->indexOf(control), m_tabColour);
        }
        break;
    case Kind::Colours:
    case Kind::FontColour:
    case Kind::PanelColour:
        // A palette of its own only where it had one: otherwise it follows its window's
        // colour again.
        control->setPalette(m_ownPalette ? m_palette : QPalette());
        control->setAutoFillBackground(m_autoFill);
        break;
    case Kind::Glyph:
        static_cast<QPushButton*>(control.data())->setIcon(m_icon);
        break;
    case Kind::Nothing:
        break;
    }
}

} // namespace telvaris
