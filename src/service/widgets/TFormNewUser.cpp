/*
 * Builds the new-user dialog around NewUserRegistration, which decides every step; this class only
 * reflects its answers. Each text change recolours the price table for the name typed and asks the
 * registration what to show: masking, labels, the table and the site texts. Enter hands the text
 * to the registration together with callbacks that ask the account and show messages. The returned
 * text replaces the edit unless the registration asks to close. showEvent and done bracket each
 * use with opened() and closed() and set and clear the completed action.
 */
#include "TFormNewUser.h"

#include "CompletedAction.h"
#include "InternetPage.h"
#include "ServiceAccount.h"
#include "Translator.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace telvaris {

namespace {

const QColor Highlight(255, 192, 96);
const QColor PriceBackground(255, 255, 255);
const QColor HeaderBackground(224, 224, 224);

// Labels and frames do not paint their Window colour unless autoFillBackground is on.
void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* made = new QLabel(text, parent);
    made->setObjectName(QLatin1String(name));
    return made;
}

} // namespace

TFormNewUser::TFormNewUser(ServiceAccount& account, QWidget* parent) : QDialog(parent), m_account(account)
{
    setObjectName(QStringLiteral("TFormNewUser"));
    setWindowTitle(QStringLiteral("Telvaris New User"));
    setModal(true);
    FormCreate();
}

void TFormNewUser::FormCreate()
{
    auto* panel2 = new QFrame(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    setBackground(panel2, Highlight);
    m_LabelNew1 = label(panel2, "LabelNew1", QStringLiteral("Type the username that you wish to have. "));
    QLabel* new2 = label(panel2, "LabelNew2", QStringLiteral("10 Mbytes storage included for free."));
    m_LabelNew3 = label(panel2, "LabelNew3", QStringLiteral("Have 100 Mbytes for only €1 a month!"));
    QFont underlined = m_LabelNew3->font();
    underlined.setUnderline(true);
    m_LabelNew3->setFont(underlined);
    m_LabelNew3->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so releases on it are caught in eventFilter.
    m_LabelNew3->installEventFilter(this);
    auto* panelColumn = new QVBoxLayout(panel2);
    panelColumn->addWidget(m_LabelNew1);
    // LabelSite1 to LabelSite3 start empty; updateDisplay fills and shows them.
    for (int i = 0; i < 3; ++i) {
        m_sites[size_t(i)] = label(panel2, QStringLiteral("LabelSite%1").arg(i + 1).toLatin1().constData(), QString());
        m_sites[size_t(i)]->setProperty(DataAwareProperty, true); // made of the user's name and the domain
        panelColumn->addWidget(m_sites[size_t(i)]);
    }
    panelColumn->addWidget(new2);
    panelColumn->addWidget(m_LabelNew3);

    m_LabelUserName = label(this, "LabelUserName", QStringLiteral("New Telvaris (username)"));
    m_LabelPassword = label(this, "LabelPassword", QStringLiteral("Password"));
    m_LabelConfirmPassword = label(this, "LabelConfirmPassword", QStringLiteral("Confirm Password"));
    m_LabelPressEnter = label(this, "LabelPressEnter", QStringLiteral("Input the data and then press Enter."));
    m_Edit1 = new QLineEdit(this);
    m_Edit1->setObjectName(QStringLiteral("Edit1"));
    auto* enter = new QPushButton(QStringLiteral("Enter"), this);
    enter->setObjectName(QStringLiteral("ButtonEnterEmNewUser"));
    enter->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setAutoDefault(false);

    // The price table as a grid of labels at fixed places, 20 px a row; a column is wide
    // enough for the bold header in either language.
    constexpr int CellWidth = 120;
    m_PanelPrecos = new QFrame(this);
    m_PanelPrecos->setObjectName(QStringLiteral("PanelPrecos"));
    // 360 px wide for three 120 px columns, and 200 px high for ten 20 px rows.
    m_PanelPrecos->setFixedSize(3 * CellWidth, 200);
    const PriceTable& prices = UserNamePrices();
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The price text is indexed [row][column] and read as UTF-8.
            auto* cell = new QLabel(QString::fromUtf8(prices[size_t(row)][size_t(column)]), m_PanelPrecos);
            cell->setObjectName(QStringLiteral("LabelPrice%1%2").arg(row).arg(column));
            // For example, row 2, column 1 sits at x 120, y 40, sized 120 by 17, which leaves a 3
            // px gap below each row.
            cell->setGeometry(column * CellWidth, row * 20, CellWidth, 17);
            cell->setAlignment(Qt::AlignCenter);
            setBackground(cell, row == 0 ? HeaderBackground : PriceBackground);
            if (row == 0) {
                QFont bold = cell->font();
                bold.setBold(true);
                cell->setFont(bold);
            } else if (row == 1) {
                QPalette red = cell->palette();
                red.setColor(QPalette::WindowText, Qt::red);
                cell->setPalette(red);
            }
            // The cells are kept so that Edit1Change can repaint their backgrounds.
            m_prices[size_t(row)][size_t(column)] = cell;
        }
    }

    auto* column = new QVBoxLayout(this);
    column->addWidget(panel2);
    auto* names = new QHBoxLayout;
    names->addWidget(m_LabelUserName);
    names->addWidget(m_LabelPassword);
    names->addWidget(m_LabelConfirmPassword);
    names->addStretch();
    column->addLayout(names);
    auto* entry = new QHBoxLayout;
    entry->addWidget(m_Edit1, 1);
    entry->addWidget(enter);
    entry->addWidget(cancel);
    column->addLayout(entry);
    column->addWidget(m_LabelPressEnter);
    column->addWidget(m_PanelPrecos, 0, Qt::AlignHCenter);
    column->addStretch();

    // Every keystroke recolours the table and refreshes the display.
    connect(m_Edit1, &QLineEdit::textChanged, this, &TFormNewUser::Edit1Change);
    // Enter in the edit and the Enter button run the same step.
    connect(m_Edit1, &QLineEdit::returnPressed, this, &TFormNewUser::ButtonEnterEmNewUserClick);
    connect(enter, &QPushButton::clicked, this, &TFormNewUser::ButtonEnterEmNewUserClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the initial visibility before the first show.
    updateDisplay();
}

void TFormNewUser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The callback is optional and is called only if one was set.
    if (m_closeAssistant)
        m_closeAssistant();
    // opened() comes before updateDisplay, so the first display reflects a fresh registration.
    m_registration.opened();
    updateDisplay();
    m_Edit1->setFocus();
    setCompletedAction(QLatin1String(NewUserFormAction));
}

void TFormNewUser::done(int result)
{
    // done() runs for accept, reject and closing the window alike, so every way out clears the
    // edit and closes the registration.
    setCompletedAction(QString());
    m_Edit1->clear();
    m_registration.closed();
    QDialog::done(result);
}

bool TFormNewUser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_LabelNew3 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        LabelNew3Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormNewUser::Edit1Change()
{
    // Only the row whose index matches gets the highlight. A value outside 0 to 9 matches no row
    // and leaves every cell on PriceBackground.
    const int highlighted = HighlightedPriceRow(m_Edit1->text());
    for (int row = 0; row < 10; ++row)
        for (QLabel* cell : m_prices[size_t(row)])
            setBackground(cell, row == highlighted ? Highlight : PriceBackground);
    updateDisplay();
}

void TFormNewUser::ButtonEnterEmNewUserClick()
{
    // enter() takes the typed text and returns the text the edit should hold next. The first
    // callback asks the account, and the second shows a message, translated only when the message
    // says so.
    const QString text = m_registration.enter(
            m_Edit1->text(), [this](const ServiceSlots& parameters) { return m_account.ask(parameters); },
            [this](const AccountMessage& message) {
                ShowServiceMessage(this, message.translated ? TranslateText(message.english) : message.english);
            });
    // The close request is checked before the edit is written, so an accepted registration does
    // not touch the edit first.
    if (m_registration.closeRequested()) {
        accept();
        return;
    }
    m_Edit1->setText(text);
    updateDisplay();
    m_Edit1->setFocus();
}

void TFormNewUser::updateDisplay()
{
    // The display depends only on the current text and the account's domain, which feeds the site
    // texts.
    const NewUserRegistration::Display shown = m_registration.display(m_Edit1->text(), m_account.settings().domain);
    m_Edit1->setEchoMode(shown.masked ? QLineEdit::Password : QLineEdit::Normal);
    m_PanelPrecos->setVisible(shown.prices);
    m_LabelUserName->setVisible(shown.prices);
    m_LabelPassword->setVisible(shown.passwordLabel);
    m_LabelConfirmPassword->setVisible(shown.confirmationLabel);
    m_LabelPressEnter->setVisible(shown.pressEnter);
    m_LabelNew1->setVisible(shown.new1);
    const QString sites[] = {shown.site1, shown.site2, shown.site3};
    for (size_t i = 0; i < 3; ++i) {
        m_sites[i]->setText(sites[i]);
        m_sites[i]->setVisible(shown.sites);
    }
}

QString TFormNewUser::priceTableAddress() const
{
    // The page path is chosen by the display language, and the host comes from the account
    // settings.
    return m_account.settings().hostPage(appTranslator().languageIsEnglish() ? QStringLiteral("/storagepricestable.html")
                                                                             : QStringLiteral("/tabeladeprecosarmazenagem.html"));
}

void TFormNewUser::LabelNew3Click()
{
    QDesktopServices::openUrl(QUrl(priceTableAddress()));
}

} // namespace telvaris
