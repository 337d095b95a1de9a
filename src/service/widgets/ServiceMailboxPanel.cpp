/*
 * Builds the mailbox sub-page inside a scroll area: a folder combo box, a message count, a message
 * list, an instructions button and two notes. A ServiceMailboxes object fetches the messages and
 * reports the count through a callback, at which point the panel redraws the count and the list.
 * Choosing a folder first passes the account's current user and password, then the folder's
 * position. A message, the instructions button and the first note each open a web address in the
 * browser. Logging out clears the messages and returns to the first folder.
 */
#include "ServiceMailboxPanel.h"

#include "NamedControls.h"
#include "ServiceAccount.h"
#include "Translator.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

namespace telvaris {

namespace {

// A read-only, frameless text box capped at 60 pixels tall, used as a fixed note.
QTextEdit* note(QWidget* parent, const char* name, const char* text)
{
    auto* made = new QTextEdit(parent);
    made->setObjectName(QLatin1String(name));
    made->setReadOnly(true);
    made->setFrameShape(QFrame::NoFrame);
    made->setPlainText(QString::fromLatin1(text));
    made->setMaximumHeight(60);
    return made;
}

} // namespace

ServiceMailboxPanel::ServiceMailboxPanel(QWidget* sheet, ServiceAccount& account) : QObject(sheet), m_account(account)
{
    QWidget* page = scrolledContent(sheet);
    m_mailboxes = std::make_unique<ServiceMailboxes>(ServiceExchange::through(m_account.client()),
                                                     [this](const QString& count) { showCount(count); });

    QLabel* boxLabel = namedLabel(page, "LabelMailBox", "Mail Box");
    m_ComboBoxMailBoxes = new QComboBox(page);
    m_ComboBoxMailBoxes->setObjectName(QStringLiteral("ComboBoxMailBoxes"));
    m_ComboBoxMailBoxes->addItems(MailBoxNames());
    // The shown names follow the language; what is sent is taken by position.
    m_ComboBoxMailBoxes->setProperty("Tag", 1);
    QLabel* emailsLabel = namedLabel(page, "LabelEmails", "E-mails");
    m_LabelNumberOfEmails = namedLabel(page, "LabelNumberOfEmails", "0");
    m_ListBoxEmailsFromTelvaris = namedList(page, "ListBoxEmailsFromTelvaris");
    QPushButton* instructions = namedButton(page, "BitBtnInstrucoesOutlook",
                                            "Instructions on how to create an account in your e-mail client (Outlook, etc.)");
    m_RichEdit4 = note(page, "RichEdit4",
                       "You can also use your e-mail, photo albums and agenda through the Telvaris web site.");
    // A pointing-hand cursor signals that clicking the note opens the web site.
    m_RichEdit4->viewport()->setCursor(Qt::PointingHandCursor);
    QTextEdit* phones = note(page, "RichEdit5",
                             "Pictures sent from a mobile phone to your Telvaris address can then be seen on the "
                             "Internet or organised here on your desktop.");

    auto* grid = new QGridLayout(page);
    grid->addWidget(boxLabel, 0, 0);
    grid->addWidget(m_ComboBoxMailBoxes, 0, 1);
    grid->addWidget(emailsLabel, 0, 2, Qt::AlignRight);
    grid->addWidget(m_LabelNumberOfEmails, 0, 3);
    grid->addWidget(m_ListBoxEmailsFromTelvaris, 1, 0, 1, 4);
    grid->addWidget(instructions, 2, 0, 1, 4);
    grid->addWidget(m_RichEdit4, 3, 0, 1, 4);
    grid->addWidget(phones, 4, 0, 1, 4);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    // `activated` fires only when the user chooses a box, not when code sets the index, such as
    // the reset at logout.
    connect(m_ComboBoxMailBoxes, &QComboBox::activated, this, &ServiceMailboxPanel::ComboBoxMailBoxesChange);
    connect(m_ListBoxEmailsFromTelvaris, &QListWidget::itemClicked, this, &ServiceMailboxPanel::ListBoxEmailsFromTelvarisClick);
    connect(instructions, &QPushButton::clicked, this, &ServiceMailboxPanel::BitBtnInstrucoesOutlookClick);
    // The filter is on the viewport because that is where a text box's mouse presses arrive.
    m_RichEdit4->viewport()->installEventFilter(this);
    connect(&m_account, &ServiceAccount::loggedOut, this, [this] {
        m_mailboxes->clear();
        m_ComboBoxMailBoxes->setCurrentIndex(0);
        showMessages();
    });
}

ServiceMailboxPanel::~ServiceMailboxPanel() = default;

bool ServiceMailboxPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The press is consumed, so opening the site does not also place a text cursor or start a
    // selection.
    if (watched == m_RichEdit4->viewport() && event->type() == QEvent::MouseButtonPress) {
        RichEdit4MouseDown();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ServiceMailboxPanel::showCount(const QString& count)
{
    // "Downloading..." and "Error" are words; the counts are shown as they are.
    bool number = false;
    count.toInt(&number);
    // A count like "12" and an empty string are shown as they are; a word such as "Error" is
    // translated first.
    m_LabelNumberOfEmails->setText(number || count.isEmpty() ? count : TranslateText(count));
    showMessages();
    // Paints at once, since counts arrive while messages are still downloading.
    m_LabelNumberOfEmails->repaint();
}

void ServiceMailboxPanel::showMessages()
{
    const QList<ServiceMessage>& messages = m_mailboxes->messages();
    // Rows are matched to messages by position only: fewer messages than rows rebuilds the list,
    // more messages appends the new ones past the end.
    if (m_ListBoxEmailsFromTelvaris->count() > messages.size())
        m_ListBoxEmailsFromTelvaris->clear();
    for (qsizetype i = m_ListBoxEmailsFromTelvaris->count(); i < messages.size(); ++i)
        m_ListBoxEmailsFromTelvaris->addItem(messages[i].text);
}

void ServiceMailboxPanel::ComboBoxMailBoxesChange()
{
    // The current user and password are passed before each folder choice, so changes made in the
    // page's edits take effect.
    m_mailboxes->setAccount(m_account.user(), m_account.password());
    m_mailboxes->chooseFolder(m_ComboBoxMailBoxes->currentIndex());
    showMessages();
}

void ServiceMailboxPanel::ListBoxEmailsFromTelvarisClick()
{
    const int row = m_ListBoxEmailsFromTelvaris->currentRow();
    // A row that is out of range, or the -1 of no selection, opens nothing.
    if (row < 0 || row >= m_mailboxes->messages().size())
        return;
    QDesktopServices::openUrl(
            QUrl(ServiceMailboxes::messageAddress(m_account.settings(), m_account.user(), m_mailboxes->messages()[row].id)));
}

void ServiceMailboxPanel::BitBtnInstrucoesOutlookClick()
{
    // The instructions address depends on whether the interface language is English.
    QDesktopServices::openUrl(QUrl(ServiceMailboxes::instructionsAddress(m_account.settings(), m_account.user(),
                                                                        appTranslator().languageIsEnglish())));
}

void ServiceMailboxPanel::RichEdit4MouseDown()
{
    QDesktopServices::openUrl(QUrl(m_account.settings().wwwPage()));
}

} // namespace telvaris
