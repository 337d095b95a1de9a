/*
 * Provides the assistant's window and acts as the WalkthroughHost for the engine held in m_engine.
 * Button clicks, timer ticks and the window's show, hide and close events go straight to the
 * engine's handlers. The engine's queries and changes reach the main window through controls found
 * there by object name. BuildWalkthroughs fills the engine's table and lists its titles in a combo
 * on the "Help" tab and as buttons on the wizards page. m_blink holds the look of whichever
 * control is blinking.
 */
#include "TFormMentorix.h"

#include "Translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace telvaris {

namespace {

// Mentorix himself: a round teal face with glasses, looking up from the "Help" tab.
QPixmap mentorixPicture(int size)
{
    // The transparent fill lets the tab show through around the round face.
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The face is drawn on a 16 by 16 grid. For size 48 one unit is 3 pixels, so the head's circle
    // spans 3 to 45.
    const qreal unit = size / 16.0;
    painter.setPen(QPen(QColor(0, 96, 96), unit * 0.6));
    painter.setBrush(QColor(0, 128, 128));
    painter.drawEllipse(QRectF(unit, unit, 14 * unit, 14 * unit));
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Qt::white, unit * 0.6));
    // The lenses cover x 4 to 7 and 9 to 12, and the line at 6.5 joins them from 7 to 9 as a
    // bridge.
    painter.drawEllipse(QRectF(4 * unit, 5 * unit, 3 * unit, 3 * unit));
    painter.drawEllipse(QRectF(9 * unit, 5 * unit, 3 * unit, 3 * unit));
    painter.drawLine(QPointF(7 * unit, 6.5 * unit), QPointF(9 * unit, 6.5 * unit));
    painter.setBrush(QColor(0, 64, 64));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(5 * unit, 6 * unit, 1.2 * unit, 1.2 * unit));
    painter.drawEllipse(QRectF(10 * unit, 6 * unit, 1.2 * unit, 1.2 * unit));
    QPainterPath smile;
    smile.moveTo(5 * unit, 10.5 * unit);
    // The smile runs from (5, 10.5) to (11, 10.5) and bends down toward the control point (8,
    // 13.5).
    smile.quadTo(8 * unit, 13.5 * unit, 11 * unit, 10.5 * unit);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, unit * 0.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(smile);
    return picture;
}

} // namespace

// Has no parent, so it is its own top-level window that stays above others. m_mainWindow is where
// every control name is looked up.
TFormMentorix::TFormMentorix(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("TFormMentorix"));
    setWindowTitle(QStringLiteral("Mentorix"));
    // A plain QWidget paints the stylesheet's white background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TFormMentorix { background: white; }"
                                 "#LabelMentorix { color: teal; font-weight: bold; font-size: 13px; }"));
    setFixedSize(430, 200);

    LabelMentorix = new QLabel(this);
    LabelMentorix->setObjectName(QStringLiteral("LabelMentorix"));
    LabelMentorix->setAlignment(Qt::AlignCenter);
    LabelMentorix->setWordWrap(true);
    // SP_CustomBase means no icon, which lets Previous and Next stay text-only.
    auto makeButton = [this](const char* name, const QString& caption, QStyle::StandardPixmap glyph) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        if (glyph != QStyle::SP_CustomBase)
            button->setIcon(style()->standardIcon(glyph));
        return button;
    };
    BitBtnBotaoAccao = makeButton("BitBtnBotaoAccao", QString(), QStyle::SP_DialogOkButton);
    BitBtnPrevious = makeButton("BitBtnPrevious", TranslateText(QStringLiteral("Previous")), QStyle::SP_CustomBase);
    BitBtnForward = makeButton("BitBtnForward", TranslateText(QStringLiteral("Next")), QStyle::SP_CustomBase);
    BitBtn1 = makeButton("BitBtn1", TranslateText(QStringLiteral("Exit")), QStyle::SP_DialogCloseButton);
    // These two stay hidden until a step's setActionButton or setPreviousVisible shows them.
    BitBtnBotaoAccao->hide();
    BitBtnPrevious->hide();

    auto* column = new QVBoxLayout(this);
    column->addWidget(LabelMentorix, 1);
    column->addWidget(BitBtnBotaoAccao, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->addWidget(BitBtnPrevious);
    row->addWidget(BitBtnForward);
    row->addStretch();
    row->addWidget(BitBtn1);
    column->addLayout(row);

    TimerMentorix = new QTimer(this);
    TimerMentorix->setObjectName(QStringLiteral("TimerMentorix"));
    // The blink timer ticks every 500 ms and the condition check every 100 ms.
    TimerMentorix->setInterval(500);
    TimerVerificaSeAccaoFoiCumprida = new QTimer(this);
    TimerVerificaSeAccaoFoiCumprida->setObjectName(QStringLiteral("TimerVerificaSeAccaoFoiCumprida"));
    TimerVerificaSeAccaoFoiCumprida->setInterval(100);
    // Every timer and button only forwards to the engine; this window keeps no step state of its
    // own.
    connect(TimerMentorix, &QTimer::timeout, this, [this] { m_engine.TimerMentorixTimer(); });
    connect(TimerVerificaSeAccaoFoiCumprida, &QTimer::timeout, this,
            [this] { m_engine.TimerVerificaSeAccaoFoiCumpridaTimer(); });
    connect(BitBtnForward, &QPushButton::clicked, this, [this] { m_engine.BitBtnForwardClick(); });
    connect(BitBtnPrevious, &QPushButton::clicked, this, [this] { m_engine.BitBtnPreviousClick(); });
    connect(BitBtnBotaoAccao, &QPushButton::clicked, this, [this] { m_engine.BitBtnBotaoAccaoClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { m_engine.BitBtn1Click(); });
}

TFormMentorix::~TFormMentorix()
{
    m_blink.restore();
}

void TFormMentorix::BuildWalkthroughs(QWidget* tabSheet, QWidget* wizardsPage)
{
    m_engine.BuildWalkthroughs();
    // The picture and combo are created once. Later calls only refill the combo. If tabSheet is
    // null on the first call, no combo exists and only the wizard buttons are built.
    if (!m_combo && tabSheet) {
        auto* picture = new QToolButton(tabSheet);
        picture->setObjectName(QStringLiteral("SpeedButtonMentorix"));
        picture->setIcon(mentorixPicture(48));
        picture->setIconSize(QSize(48, 48));
        picture->setAutoRaise(true);
        m_combo = new QComboBox(tabSheet);
        m_combo->setObjectName(QStringLiteral("ComboBoxMentorix"));
        m_combo->setProperty("Tag", 1); // its titles follow the language
        m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_combo->setMinimumContentsLength(20);
        auto* row = new QHBoxLayout(tabSheet);
        row->setContentsMargins(6, 2, 6, 2);
        row->addWidget(picture);
        row->addWidget(m_combo, 1);
        // The picture starts whichever walkthrough the combo shows, at step 0.
        connect(picture, &QToolButton::clicked, this, [this] { StartWalkthrough(m_combo->currentIndex(), 0); });
        connect(m_combo, &QComboBox::activated, this, [this](int chosen) { StartWalkthrough(chosen, 0); });
    }
    buildWizardButtons(wizardsPage);
    if (!m_combo)
        return;
    // The titles are added in table order, so an item's index is its walkthrough number, which
    // both handlers pass on unchanged.
    m_combo->clear();
    for (const Walkthrough& walkthrough : m_engine.table().walkthroughs)
        m_combo->addItem(TranslateText(walkthrough.title));
    m_combo->setCurrentIndex(0);
}

// Called on each rebuild. It replaces the old buttons rather than adding to them, so a second call
// does not double the list.
void TFormMentorix::buildWizardButtons(QWidget* page)
{
    if (!page)
        return;
    // QPointer yields null for a button already destroyed with its page, and deleting null does
    // nothing.
    for (const QPointer<QPushButton>& button : std::as_const(m_wizardButtons))
        delete button.data();
    m_wizardButtons.clear();
    // The filter moves with the page, so only the current wizards page triggers re-placing.
    if (m_wizardsPage != page) {
        if (m_wizardsPage)
            m_wizardsPage->removeEventFilter(this);
        m_wizardsPage = page;
        page->installEventFilter(this); // the buttons keep the page's width less the margins
    }
    const std::vector<Walkthrough>& walkthroughs = m_engine.table().walkthroughs;
    for (int i = 0; i < int(walkthroughs.size()); ++i) {
        auto* button = new QPushButton(TranslateText(walkthroughs[size_t(i)].title), page);
        button->setObjectName(QStringLiteral("ButtonWizard%1").arg(i));
        button->setProperty("Tag", i);
        QFont font = button->font();
        font.setPointSize(10);
        button->setFont(font);
        // Hides the window that holds the page before starting, so the help window does not cover
        // the assistant.
        connect(button, &QPushButton::clicked, this, [this, button] {
            if (m_wizardsPage)
                m_wizardsPage->window()->hide();
            StartWalkthrough(button->property("Tag").toInt(), 0);
        });
        button->show();
        m_wizardButtons << button;
    }
    placeWizardButtons();
}

void TFormMentorix::placeWizardButtons()
{
    if (!m_wizardsPage)
        return;
    // Each button is 30 high on a 43-pixel pitch inside 20-pixel margins. On a 500-wide page,
    // button 2 sits at y 106 and is 460 wide.
    const int width = m_wizardsPage->width() - 40;
    for (int i = 0; i < m_wizardButtons.size(); ++i) {
        if (m_wizardButtons[i])
            m_wizardButtons[i]->setGeometry(20, 20 + 43 * i, width, 30);
    }
}

bool TFormMentorix::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_wizardsPage && event->type() == QEvent::Resize)
        placeWizardButtons();
    // The event always passes on; the filter only reacts to resizing and never swallows anything.
    return QWidget::eventFilter(watched, event);
}

void TFormMentorix::connectStarter(QAbstractButton* button, WalkthroughRef walkthrough)
{
    if (!button)
        return;
    button->setEnabled(true);
    // The number is looked up at click time, so a rebuilt table is still followed.
    connect(button, &QAbstractButton::clicked, this,
            [this, walkthrough] { StartWalkthrough(m_engine.walkthroughNumber(walkthrough), 0); });
}

void TFormMentorix::connectStarter(QAction* item, WalkthroughRef walkthrough)
{
    if (!item)
        return;
    item->setEnabled(true);
    connect(item, &QAction::triggered, this,
            [this, walkthrough] { StartWalkthrough(m_engine.walkthroughNumber(walkthrough), 0); });
}

// Gathers each distinct name from the step fields that name controls (requiredResult is not among
// them). The result is in sorted order, with only those the main window lacks.
QStringList TFormMentorix::missingControls() const
{
    std::set<QString> names;
    for (const Walkthrough& walkthrough : m_engine.table().walkthroughs) {
        for (const WalkthroughStep& step : walkthrough.steps) {
            for (const QString& name : {step.target, step.requiredTabOf, step.requiredCheck, step.requiredText1,
                                        step.requiredText2, step.showTabIn, step.focusControl})
                if (!name.isEmpty())
                    names.insert(name);
        }
    }
    QStringList missing;
    for (const QString& name : names)
        if (!control(name))
            missing << name;
    return missing;
}

void TFormMentorix::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows and hides caused by the program reach the engine; minimising and restoring by the
    // window system do not.
    if (!event->spontaneous())
        m_engine.FormShow();
}

void TFormMentorix::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_engine.FormHide();
}

void TFormMentorix::closeEvent(QCloseEvent* event)
{
    // A refusal means the engine went back to a waiting caller, so the window stays open.
    if (!m_engine.FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_engine.FormClose();
    event->accept();
}

QWidget* TFormMentorix::control(const QString& name) const
{
    // Searches every descendant of the main window and returns the first match. An empty name or
    // absent main window gives null without searching.
    return m_mainWindow && !name.isEmpty() ? m_mainWindow->findChild<QWidget*>(name) : nullptr;
}

void TFormMentorix::setCaption(const QString& title)
{
    setWindowTitle(title);
}

void TFormMentorix::setLabel(const QString& text)
{
    LabelMentorix->setText(text);
}

void TFormMentorix::setActionButton(const QString& caption, bool visible)
{
    BitBtnBotaoAccao->setText(caption);
    BitBtnBotaoAccao->setVisible(visible);
}

void TFormMentorix::setNextCaption(const QString& caption)
{
    BitBtnForward->setText(caption);
}

void TFormMentorix::setPreviousVisible(bool visible)
{
    BitBtnPrevious->setVisible(visible);
}

void TFormMentorix::setBlinkTimer(bool enabled)
{
    if (enabled)
        TimerMentorix->start();
    else
        TimerMentorix->stop();
}

void TFormMentorix::setConditionTimer(bool enabled)
{
    if (enabled)
        TimerVerificaSeAccaoFoiCumprida->start();
    else
        TimerVerificaSeAccaoFoiCumprida->stop();
}

void TFormMentorix::showWindow()
{
    // Centres the window over the main window's frame.
    const auto centre = [this] {
        if (!m_mainWindow)
            return;
        QRect frame = frameGeometry();
        frame.moveCenter(m_mainWindow->frameGeometry().center());
        move(frame.topLeft());
    };
    centre();
    show();
    // The step's texts settle the window's size only once it is shown.
    centre();
    raise();
}

void TFormMentorix::hideWindow()
{
    hide();
}

void TFormMentorix::closeWindow()
{
    close();
}

void TFormMentorix::warn(const QString& message)
{
    // A hook set in m_warn replaces the modal message box.
    if (m_warn) {
        m_warn(message);
        return;
    }
    QMessageBox box(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    box.exec();
}

void TFormMentorix::restoreNormalLayout()
{
    // Without a hook this does nothing.
    if (m_restoreNormalLayout)
        m_restoreNormalLayout();
}

std::optional<bool> TFormMentorix::isActivePage(const QString& pageControl, const QString& page) const
{
    // The page may be any descendant of the tab widget. The answer is nothing when either control
    // is missing, and true only when the page is the current one.
    auto* tabs = qobject_cast<QTabWidget*>(control(pageControl));
    QWidget* sheet = tabs ? tabs->findChild<QWidget*>(page) : nullptr;
    if (!sheet)
        return std::nullopt;
    return tabs->currentWidget() == sheet;
}

std::optional<bool> TFormMentorix::isChecked(const QString& checkBox) const
{
    auto* box = qobject_cast<QAbstractButton*>(control(checkBox));
    // A button that cannot be checked counts as missing, so its condition stays undecided.
    if (!box || !box->isCheckable())
        return std::nullopt;
    return box->isChecked();
}

std::optional<QString> TFormMentorix::text(const QString& name) const
{
    QWidget* widget = control(name);
    // Only line edits, combos (their current text) and text edits (plain text) answer; any other
    // type answers nothing.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* memo = qobject_cast<QTextEdit*>(widget))
        return memo->toPlainText();
    return std::nullopt;
}

void TFormMentorix::showPage(const QString& pageControl, const QString& page)
{
    auto* tabs = qobject_cast<QTabWidget*>(control(pageControl));
    QWidget* sheet = tabs ? tabs->findChild<QWidget*>(page) : nullptr;
    // indexOf rejects a widget found deeper inside the tabs that is not one of its pages.
    if (sheet && tabs->indexOf(sheet) >= 0)
        tabs->setCurrentWidget(sheet);
}

void TFormMentorix::giveFocus(const QString& name)
{
    if (QWidget* widget = control(name))
        widget->setFocus();
}

void TFormMentorix::blink(const QString& target, bool on)
{
    // Turning on alters the control found for target. Turning off restores whatever m_blink holds,
    // whatever target is passed.
    if (on)
        m_blink.alter(control(target));
    else
        m_blink.restore();
}

} // namespace telvaris
