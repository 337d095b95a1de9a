/*
 * Builds the Links page around the existing options tab control and keeps it in step with the
 * people register. Three option tabs get six link buttons each, the list tab gets a grid of all
 * register entries, and a panel below adds the hint, the register and join buttons, the entry
 * picture and the current photo's links grid with its navigator. The register's linksChanged and
 * entriesChanged signals reload the two grids; moving the current row in either grid moves the
 * register's current entry or link, except while a reload is setting that row itself, which
 * m_showing marks.
 */
#include "LinksPage.h"

#include "PeopleModels.h"
#include "PeopleRegister.h"
#include "RecordNavigator.h"
#include "ShownPicture.h"
#include "Translator.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace telvaris {

namespace {

// Grids select whole rows, one at a time, with no row numbers, 20-pixel rows and the last column
// filling the rest of the width.
QTableView* makeGrid(const char* name, QAbstractItemModel* model, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

} // namespace

LinksPage::LinksPage(QWidget* TabSheetLinks, QTabWidget* PageControlLinksOptions, PeopleRegister& people)
    : QObject(TabSheetLinks), m_people(people), m_tabs(PageControlLinksOptions), m_page(TabSheetLinks)
{
    setObjectName(QStringLiteral("LinksPage"));
    // The sub-pages are looked up by object name, so each must already exist inside
    // PageControlLinksOptions.
    buildLinkButtons(m_tabs->findChild<QWidget*>(QStringLiteral("TabSheetQuality")),
                     {"Very Good", "Good", "Average", "Very Bad", "Bad", "Terrible"});
    buildLinkButtons(m_tabs->findChild<QWidget*>(QStringLiteral("TabSheetEvent")),
                     {"Farewell", "Birthday", "Wedding", "Religious", "Christmas", "Thanksgiving"});
    buildLinkButtons(m_tabs->findChild<QWidget*>(QStringLiteral("TabSheetPeople")),
                     {"Me", "Mum", "Dad", "Santa Claus", "Daughter", "Son"});

    QWidget* listPage = m_tabs->findChild<QWidget*>(QStringLiteral("TabSheetLinksList"));
    // Only the Name and Type columns, not editable; the grid's edit triggers are turned off as
    // well.
    m_entries = new PeopleTableModel(people, {PeopleTableModel::Column::Name, PeopleTableModel::Column::Type}, false, this);
    m_DBGrid1 = makeGrid("DBGrid1", m_entries, listPage);
    m_DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_DBGrid1->setColumnWidth(0, 200);
    (new QVBoxLayout(listPage))->addWidget(m_DBGrid1);
    // A double click first makes that row the register's current entry, so JoinSelectedToPhoto
    // joins the clicked entry.
    connect(m_DBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        m_people.goToEntry(m_entries->entryAt(index.row()));
        BitBtn18Click();
    });
    connect(m_DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        // m_showing is set while showEntries selects the register's own current row, so that
        // selection is not written back to the register.
        if (!m_showing && index.isValid())
            m_people.goToEntry(m_entries->entryAt(index.row()));
    });

    // The page may already lay out its sub-pages; the other controls go in a panel below them.
    auto* below = new QWidget(m_page);
    below->setObjectName(QStringLiteral("PanelLinks"));
    m_doubleClickHint = new QLabel(TranslateText(QStringLiteral("or double click on list ")), below);
    m_doubleClickHint->setObjectName(QStringLiteral("LabelDoubleClickList"));
    auto* manage = new QPushButton(TranslateText(QStringLiteral("Manage People, Places and Events")), below);
    manage->setObjectName(QStringLiteral("ButtonManagePeople"));
    connect(manage, &QPushButton::clicked, this, [this] {
        if (m_showRegister)
            m_showRegister();
    });
    auto* join = new QPushButton(TranslateText(QStringLiteral("Join selected to photo")), below);
    join->setObjectName(QStringLiteral("BitBtn18"));
    connect(join, &QPushButton::clicked, this, &LinksPage::BitBtn18Click);
    auto* wizard = new QPushButton(TranslateText(QStringLiteral("Wizard")), below);
    wizard->setObjectName(QStringLiteral("ButtonLinksWizard"));
    wizard->setEnabled(false); // the guided assistant comes with its own window
    m_ImageWho = new QLabel(below);
    m_ImageWho->setObjectName(QStringLiteral("ImageWho"));
    m_ImageWho->setFixedSize(110, 110);
    m_ImageWho->setAlignment(Qt::AlignCenter);
    m_ImageWho->hide();

    m_links = new LinksTableModel(people, this);
    m_DBGrid3 = makeGrid("DBGrid3", m_links, below);
    m_DBGrid3->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_DBGrid3->setColumnWidth(0, 220);
    m_DBNavigator3 = new RecordNavigator(QStringLiteral("DBNavigator3"), m_DBGrid3, below);
    // No Insert: links are made by the link buttons and Join, not typed in.
    m_DBNavigator3->hideButtons({RecordNavigator::Insert});
    m_DBNavigator3->onClicked(RecordNavigator::Delete, [this] {
        // No question: a link is made again with one click.
        if (const QModelIndex index = m_DBGrid3->currentIndex(); index.isValid())
            (void)m_people.removeLink(m_links->linkAt(index.row()));
    });
    m_DBNavigator3->onClicked(RecordNavigator::Edit, [this] {
        if (const QModelIndex index = m_DBGrid3->currentIndex(); index.isValid())
            m_DBGrid3->edit(m_links->index(index.row(), 1));
    });
    m_DBNavigator3->onClicked(RecordNavigator::Post, [this] { m_DBGrid3->setFocus(); }); // the editor commits as it loses focus
    // Cancel and Refresh both reload the links from the register and select its current link
    // again.
    m_DBNavigator3->onClicked(RecordNavigator::Cancel, [this] { showLinks(); });
    m_DBNavigator3->onClicked(RecordNavigator::Refresh, [this] { showLinks(); });
    connect(m_DBGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        if (!m_showing && index.isValid())
            m_people.setCurrentLink(m_links->linkAt(index.row()));
    });

    auto* grid = new QGridLayout(below);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_doubleClickHint, 0, 0, 1, 3);
    // ImageWho spans the three button rows at the left; column 2 takes the spare width so the
    // buttons keep their size.
    grid->addWidget(m_ImageWho, 1, 0, 3, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(manage, 1, 1);
    grid->addWidget(join, 2, 1);
    grid->addWidget(wizard, 3, 1);
    grid->addWidget(m_DBNavigator3, 4, 0, 1, 3);
    grid->addWidget(m_DBGrid3, 5, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(2, 1);
    // A box layout the page already has is reused, so the panel goes under whatever it holds;
    // otherwise a new column holds the tab control and then the panel.
    auto* column = qobject_cast<QBoxLayout*>(m_page->layout());
    if (!column) {
        column = new QVBoxLayout(m_page);
        column->addWidget(m_tabs);
    }
    column->addWidget(below);
    // Equal stretch: the sub-pages and the panel share the page's height evenly.
    column->setStretchFactor(m_tabs, 1);
    column->setStretchFactor(below, 1);

    // The hint shows only while the list's tab, the grid's parent page, is the current one.
    auto showHint = [this] { m_doubleClickHint->setVisible(m_tabs->currentWidget() == m_DBGrid1->parentWidget()); };
    connect(m_tabs, &QTabWidget::currentChanged, this, showHint);
    showHint();
    connect(&people, &PeopleRegister::linksChanged, this, &LinksPage::showLinks);
    connect(&people, &PeopleRegister::entriesChanged, this, &LinksPage::showEntries);
    m_page->installEventFilter(this);
    // Fills both grids once; after this only the register's signals reload them.
    showEntries();
    showLinks();
}

void LinksPage::buildLinkButtons(QWidget* page, std::initializer_list<const char*> captions)
{
    // Two buttons a row: six captions fill rows 0 to 2, and the stretch on row 3 keeps them at the
    // top of the page.
    auto* grid = new QGridLayout(page);
    int i = 0;
    for (const char* caption : captions) {
        auto* button = new QPushButton(TranslateText(QLatin1String(caption)), page);
        // Names run Button1 to Button6 after the page's own object name, so on TabSheetEvent the
        // second caption, Birthday, becomes TabSheetEventButton2.
        button->setObjectName(page->objectName() + QStringLiteral("Button%1").arg(i + 1));
        button->setMinimumHeight(36);
        connect(button, &QPushButton::clicked, this, [this, button] { Button3Click(button); });
        grid->addWidget(button, i / 2, i % 2);
        m_linkButtons.append(button);
        ++i;
    }
    grid->setRowStretch(3, 1);
}

void LinksPage::Button3Click(QPushButton* button)
{
    QWidget* page = button->parentWidget();
    // Both texts lose their '&' mnemonic marks, so the register gets the words as shown in the
    // current language.
    const QString type = m_tabs->tabText(m_tabs->indexOf(page)).remove(u'&');
    m_people.LinkEntryToPhoto(button->text().remove(u'&'), type, LinkEntry::FindOrCreateByName);
}

void LinksPage::BitBtn18Click()
{
    m_people.JoinSelectedToPhoto();
}

void LinksPage::showLinks()
{
    m_showing = true;
    // Reloading resets the model and loses the selection, so the register's current link is
    // selected again if it is still listed; a negative rowOf means it is not.
    m_links->reload();
    if (const auto link = m_people.currentLink(); link && m_links->rowOf(*link) >= 0)
        m_DBGrid3->setCurrentIndex(m_links->index(m_links->rowOf(*link), 0));
    m_showing = false;
}

void LinksPage::showEntries()
{
    m_showing = true;
    m_entries->reload();
    const auto entry = m_people.currentEntry();
    if (entry && m_entries->rowOf(*entry) >= 0)
        m_DBGrid1->setCurrentIndex(m_entries->index(m_entries->rowOf(*entry), 0));
    m_showing = false;
    // ImageWho shows the current entry's picture exactly when the register window does.
    const ShownPicture shown = entry ? ShowFieldPicture(m_people.picture(*entry)) : ShownPicture{ShownPicture::Action::Hide, {}};
    if (shown.action == ShownPicture::Action::Hide) {
        m_ImageWho->clear();
        m_ImageWho->hide();
    } else if (shown.action == ShownPicture::Action::Show) {
        // Scaled into the fixed 110 by 110 label, keeping the picture's proportions.
        m_ImageWho->setPixmap(QPixmap::fromImage(shown.image.scaled(m_ImageWho->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        m_ImageWho->show();
    }
}

bool LinksPage::eventFilter(QObject* watched, QEvent* event)
{
    // A language change arriving at the page is passed to both models, and the event still goes on
    // to the page.
    if (watched == m_page && event->type() == QEvent::LanguageChange) {
        m_entries->languageChanged();
        m_links->languageChanged();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace telvaris
