/*
 * Builds the tab's row of controls and owns the slide show window. The window reads the seconds
 * text and the mode back through callbacks each time it needs them, instead of being handed
 * values. Start goes straight to the window; choosing Animation only shows a recommendation.
 */
#include "SlideShowPage.h"

#include "TFormSlideShow.h"
#include "Translator.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

namespace telvaris {

SlideShowPage::SlideShowPage(QWidget* page, QWidget* mainWindow, Catalogue& catalogue)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_window(std::make_unique<TFormSlideShow>(catalogue, mainWindow))
{
    // One row: the page is low.
    auto* row = new QHBoxLayout(page);
    m_seconds = new QLineEdit(QStringLiteral("5"), page);
    m_seconds->setObjectName(QStringLiteral("EditSeconds"));
    m_seconds->setMaximumWidth(60);
    auto* secondsLabel = new QLabel(TranslateText(QStringLiteral("seconds per slide")), page);
    secondsLabel->setObjectName(QStringLiteral("LabelSeconds"));
    secondsLabel->setBuddy(m_seconds);

    auto* modes = new QGroupBox(page);
    modes->setObjectName(QStringLiteral("RadioGroupClassicOrAnimation"));
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(6, 2, 6, 2);
    // Button ids are 0 for Classic and 1 for Animation; chosenMode maps 1 to Animated and any
    // other id to Classic.
    m_modes = new QButtonGroup(modes);
    const char* captions[] = {"Classic", "Animation"};
    for (int item = 0; item < 2; ++item) {
        auto* radio = new QRadioButton(TranslateText(QLatin1String(captions[item])), modes);
        radio->setObjectName(QStringLiteral("RadioGroupClassicOrAnimation") + QLatin1String(captions[item]));
        radio->setChecked(item == 0);
        m_modes->addButton(radio, item);
        modeRow->addWidget(radio);
    }

    m_start = new QPushButton(TranslateText(QStringLiteral("Start")), page);
    m_start->setObjectName(QStringLiteral("BitBtnStartSlideShow2"));
    row->addWidget(m_seconds);
    row->addWidget(secondsLabel);
    row->addSpacing(12);
    row->addWidget(modes);
    row->addSpacing(12);
    row->addWidget(m_start);
    row->addStretch(1);

    connect(m_start, &QPushButton::clicked, this, &SlideShowPage::SlideShow1Click);
    connect(m_modes, &QButtonGroup::idClicked, this, &SlideShowPage::RadioGroupClassicOrAnimationClick);
    // The window is owned by this object, so the callbacks capturing this cannot outlive it. The
    // seconds are passed on as raw text.
    m_window->setSettingsSource([this] { return m_seconds->text(); }, [this] { return chosenMode(); });
}

SlideShowPage::~SlideShowPage() = default;

SlideMode SlideShowPage::chosenMode() const
{
    return m_modes->checkedId() == 1 ? SlideMode::Animated : SlideMode::Classic;
}

void SlideShowPage::SlideShow1Click()
{
    m_window->SlideShow1Click();
}

void SlideShowPage::RadioGroupClassicOrAnimationClick(int item)
{
    // Shown at each click on Animation, even when it was already chosen; Classic clicks do
    // nothing.
    if (item != 1)
        return;
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")),
                    TranslateText(QStringLiteral("RECOMMENDATION: only use in computers with OPENGL acceleration graphic card .")),
                    QMessageBox::Ok, m_mainWindow);
    box.setObjectName(QStringLiteral("AnimationRecommendation"));
    box.exec();
}

} // namespace telvaris
