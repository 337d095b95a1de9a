/*
 * Builds the main window from the designer form and adds what the form lacks: an anchored layout
 * over a 1021 x 722 design, the twelve colour panels with their colour box, the photos' context
 * menu, the About page, and the flag pictures beside the language radio buttons. One event filter
 * serves many widgets and turns releases on pictures, labels and radio buttons into language
 * changes or signals for the owner. The views are enlarged over the left-hand pages and shrunk
 * again only through ButtonMaxMinClick, whose state is read back from the views' design rectangle.
 * The Max/Med button, the View menu, the context menu and closing the window all call it.
 * Context-menu items are enabled only once connectPopupItem has given them work and the result
 * count is above zero.
 */
#include "TFormPhotoManager.h"

#include "AnchorLayout.h"
#include "PanelGrid.h"
#include "SettingsFile.h"
#include "Translator.h"
#include "Version.h"
#include "ui_TFormPhotoManager.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QTimer>
#include <QTextEdit>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace telvaris {

namespace {

// The design: a client area of 1021 x 722 and each control's place and anchors in it.
constexpr QSize DesignClientSize{1021, 722};

// Colour values keep the settings file's order: blue * 65536 + green * 256 + red. Negative
// values are system colours; the desktop's is the only one offered.
constexpr qint32 DesktopColor = -16777215;

// Negative values are system colours and all give the palette's window colour. Other values unpack
// red from the low byte; for example, Teal's 0x808000 gives red 0x00, green 0x80 and blue 0x80.
QColor colorOf(qint32 value)
{
    if (value < 0)
        return QPalette().color(QPalette::Window);
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// One colour panel: the name builds its object name, the caption is translated into the colour
// box, and the value is what a click on the panel sets.
struct NamedColor {
    const char* name;    // of its panel, "PanelColor" + name
    const char* caption; // in the colour box
    qint32 value;
};

// The twelve colour panels of the Setup page, in their order.
constexpr NamedColor ColorPanels[] = {
    {"Yellow", "Yellow", 0x00FFFF},          {"Gray", "Gray", 0x808080},       {"Teal", "Teal", 0x808000},
    {"Fuchsia", "Fuchsia", 0xFF00FF},        {"Lime", "Lime", 0x00FF00},       {"Desktop", "Desktop", DesktopColor},
    {"Green", "Green", 0x008000},            {"Silver", "Silver", 0xC0C0C0},   {"Olive", "Olive", 0x008080},
    {"White", "White", 0xFFFFFF},            {"MoneyGreen", "Money green", MoneyGreen}, {"SkyBlue", "Sky blue", 0xF0CAA6},
};

// Tabs with half the usual room beside their texts: the six views' tabs and the "Max"
// button then fit beside each other in a window of common width, in either language.
class CompactTabStyle : public QProxyStyle {
public:
    // Only the horizontal room beside tab texts is halved; every other metric is the base style's.
    // If the base style gives 24 pixels, the tabs get 12.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? value / 2 : value;
    }
};

// The pixmap starts transparent so the SVG's empty parts show what lies behind; the renderer then
// draws the picture to fill the whole size.
QPixmap svgPicture(const QString& path, QSize size)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QSvgRenderer(path).render(&painter);
    return picture;
}

} // namespace

// setupUi must come first, because every build step reaches the form's widgets. setColorValue runs
// after buildColorPanels so that ColorBox1 exists and names the starting colour.
TFormPhotoManager::TFormPhotoManager(QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TFormPhotoManager>())
{
    m_ui->setupUi(this);
    resize(1029, 776);
    layOutDesign();
    buildColorPanels();
    buildPopupMenuPhoto();
    buildAboutCredits();
    buildLanguageControls();
    connectMenus();
    setColorValue(MoneyGreen);
}

TFormPhotoManager::~TFormPhotoManager() = default;

void TFormPhotoManager::layOutDesign()
{
    QWidget* client = m_ui->centralWidget;
    // Each control is added with its rectangle in the design and the edges it keeps to.
    // PanelImport keeps to no edge, and ImageImporting keeps only to the left and top.
    m_layout = new AnchorLayout(client, DesignClientSize);
    const auto all = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
    m_layout->addAnchored(m_ui->PageControl1, {1, 7, 505, 710}, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    m_layout->addAnchored(m_ui->PageControlTopLeft, {507, 0, 509, 103}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    m_layout->addAnchored(m_ui->PageControlGridsPhotos, {506, 105, 491, 614}, all);
    m_layout->addAnchored(m_ui->ScrollBar1, {997, 100, 20, 594}, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    m_layout->addAnchored(m_ui->PanelImport, {527, 223, 278, 225}, {});
    m_layout->addAnchored(m_ui->ImageImporting, {1, 7, 505, 505}, Qt::LeftEdge | Qt::TopEdge);
    // A page that holds only its sub-pages gives them all its room, whatever the window's size.
    for (QTabWidget* subPages : client->findChildren<QTabWidget*>()) {
        QWidget* page = subPages->parentWidget();
        // A page is filled only if it has no layout and its one child is the tab widget itself, so
        // pages with other controls keep their designed places.
        if (page && page != client && !page->layout() && page->children().size() == 1) {
            auto* fill = new QVBoxLayout(page);
            fill->setContentsMargins(4, 4, 4, 4);
            fill->addWidget(subPages);
        }
    }
    // At the bottom right beside the views' tabs, which it would otherwise cover in a
    // narrow window. As narrow as its text: a push button's usual 80 pixels would push
    // the last tab out of sight at common window widths. The holder's layout keeps that
    // width and tells of every new text.
    auto* holder = new QWidget(m_ui->PageControlGridsPhotos);
    // The corner takes a single widget. The holder's layout requests are also what eventFilter
    // watches in order to refit the button.
    holder->setObjectName(QStringLiteral("PanelMaxMin"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_ui->ButtonMaxMin);
    // 33 x 22 is the least the button shrinks to, and fitMaxMinButton never sets a maximum width
    // below that 33.
    m_ui->ButtonMaxMin->setMinimumSize(33, 22);
    fitMaxMinButton();
    holder->installEventFilter(this);
    m_ui->PageControlGridsPhotos->setCornerWidget(holder, Qt::BottomRightCorner);
    // The style is parented to the tab bar, so Qt deletes it with the bar. Only the views' tabs
    // get the halved spacing.
    auto* compact = new CompactTabStyle;
    compact->setParent(m_ui->PageControlGridsPhotos->tabBar());
    m_ui->PageControlGridsPhotos->tabBar()->setStyle(compact);
    connect(m_ui->ButtonMaxMin, &QPushButton::clicked, this, &TFormPhotoManager::ButtonMaxMinClick);
}

void TFormPhotoManager::buildColorPanels()
{
    // Panels fill two rows of six; for example, index 7, Silver, goes to row 1, column 1. The
    // colour box spans the third row.
    auto* grid = new QGridLayout(m_ui->GroupBoxColors);
    auto* colorBox = new QComboBox(m_ui->GroupBoxColors);
    colorBox->setObjectName(QStringLiteral("ColorBox1"));
    colorBox->setProperty("Tag", 1); // its colour names follow the language
    int index = 0;
    for (const NamedColor& color : ColorPanels) {
        auto* panel = new QPushButton(m_ui->GroupBoxColors);
        panel->setObjectName(QStringLiteral("PanelColor") + QLatin1String(color.name));
        panel->setFlat(true);
        panel->setAutoFillBackground(true);
        panel->setMinimumSize(48, 32);
        panel->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(colorOf(color.value).name()));
        grid->addWidget(panel, index / 6, index % 6);
        // Each item's data is its colour value, which setColorValue looks up with findData to show
        // the current colour.
        colorBox->addItem(TranslateText(QLatin1String(color.caption)), color.value);
        // The value is captured by copy, so each panel keeps setting its own colour after the loop
        // has moved on.
        connect(panel, &QPushButton::clicked, this, [this, value = color.value] { setColorValue(value); });
        ++index;
    }
    grid->addWidget(colorBox, 2, 0, 1, 6);
    connect(colorBox, &QComboBox::activated, this,
            [this, colorBox](int chosen) { setColorValue(colorBox->itemData(chosen).toInt()); });
}

void TFormPhotoManager::buildAboutCredits()
{
    // One line per text, so that the language switch translates them line by line. The
    // licence is the one every linked library allows together (libemf2svg is GPL 2 only).
    const QStringList lines = {
        QStringLiteral("Telvaris Photo Manager " TELVARIS_VERSION),
        QString(),
        TranslateText(QStringLiteral("A photo catalogue in English and Portuguese.")),
        QString(),
        TranslateText(QStringLiteral("Licence: GNU General Public License, version 2.")),
        QString(),
        TranslateText(QStringLiteral("Built on:")),
        QStringLiteral("Qt ") + QLatin1String(qVersion()),
        QStringLiteral("libjpeg-turbo, libpng, zlib, libtiff"),
        QStringLiteral("SQLite, libwmf, libemf2svg, cpp-httplib"),
    };
    // The credits take all spare height through stretch 1, while the logo panel and the link keep
    // their natural heights below them.
    auto* credits = new QTextEdit(m_ui->TabSheetSetupAbout);
    credits->setObjectName(QStringLiteral("RichEditAbout"));
    credits->setReadOnly(true);
    credits->setFrameShape(QFrame::NoFrame);
    // Centred by the document, so that the text stays centred when the switch replaces it.
    credits->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    credits->setPlainText(lines.join(u'\n'));
    auto* logoPanel = new QFrame(m_ui->TabSheetSetupAbout);
    logoPanel->setObjectName(QStringLiteral("PanelLogo"));
    logoPanel->setStyleSheet(QStringLiteral("#PanelLogo { background: white; }"));
    auto* logo = new QLabel(logoPanel);
    logo->setObjectName(QStringLiteral("ImageLogo"));
    logo->setPixmap(svgPicture(QStringLiteral(":/telvaris/ui/logo.svg"), QSize(96, 96)));
    logo->setAlignment(Qt::AlignCenter);
    auto* logoFill = new QVBoxLayout(logoPanel);
    logoFill->addWidget(logo);
    auto* link = new QLabel(TranslateText(QStringLiteral("Write to us: tell us how the program could suit you better")),
                            m_ui->TabSheetSetupAbout);
    link->setObjectName(QStringLiteral("Label8"));
    link->setAlignment(Qt::AlignCenter);
    link->setWordWrap(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    // The label has no link of its own: a left-button release on it reaches eventFilter, which
    // emits writeToMakerRequested.
    link->installEventFilter(this);
    auto* fill = new QVBoxLayout(m_ui->TabSheetSetupAbout);
    fill->addWidget(credits, 1);
    fill->addWidget(logoPanel);
    fill->addWidget(link);
}

void TFormPhotoManager::buildLanguageControls()
{
    // Each flag before its radio button, which moves aside for it.
    auto flag = [this](const char* name, const char* picture, QRadioButton* radio) {
        auto* image = new QLabel(radio->parentWidget());
        image->setObjectName(QLatin1String(name));
        image->setPixmap(svgPicture(QLatin1String(picture), QSize(36, 24)));
        // The flag takes the radio button's old top-left corner. The button moves 42 pixels right
        // and loses 42 of its width, leaving a 6-pixel gap after the 36-pixel flag.
        image->setGeometry(radio->x(), radio->y(), 36, 24);
        image->setCursor(Qt::PointingHandCursor);
        image->installEventFilter(this);
        radio->setGeometry(radio->x() + 42, radio->y(), radio->width() - 42, radio->height());
    };
    flag("Image6", ":/telvaris/ui/pictures/flag-english.svg", m_ui->RadioButtonEnglish);
    flag("Image5", ":/telvaris/ui/pictures/flag-portuguese.svg", m_ui->RadioButtonPortuguese);
    // The radio buttons are watched too, so that a key or mouse release on either one applies the
    // language after the button has checked itself.
    for (QRadioButton* radio : {m_ui->RadioButtonEnglish, m_ui->RadioButtonPortuguese})
        radio->installEventFilter(this);
    // Only the button that becomes checked sets the translator's language; the one unchecked by
    // the same switch does nothing.
    connect(m_ui->RadioButtonEnglish, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButtonEnglishClick();
    });
    connect(m_ui->RadioButtonPortuguese, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButtonPortugueseClick();
    });
    connect(m_ui->English1, &QAction::triggered, this, &TFormPhotoManager::English1Click);
    connect(m_ui->Portugus1, &QAction::triggered, this, &TFormPhotoManager::Portugus1Click);
}

void TFormPhotoManager::RadioButtonEnglishClick()
{
    appTranslator().setLanguageIsEnglish(m_ui->RadioButtonEnglish->isChecked());
}

void TFormPhotoManager::RadioButtonPortugueseClick()
{
    // English is set exactly when Portuguese is not checked.
    appTranslator().setLanguageIsEnglish(!m_ui->RadioButtonPortuguese->isChecked());
}

void TFormPhotoManager::RadioButtonEnglishKeyUp()
{
    ApplyLanguage();
}

void TFormPhotoManager::RadioButtonPortugueseMouseUp()
{
    ApplyLanguage();
}

// The menu entry checks both buttons itself, so the toggled handler sets the translator before
// ApplyLanguage emits the choice.
void TFormPhotoManager::English1Click()
{
    m_ui->RadioButtonEnglish->setChecked(true);
    m_ui->RadioButtonPortuguese->setChecked(false);
    ApplyLanguage();
}

void TFormPhotoManager::Portugus1Click()
{
    m_ui->RadioButtonPortuguese->setChecked(true);
    m_ui->RadioButtonEnglish->setChecked(false);
    ApplyLanguage();
}

// Sets the translator directly as well, because an English button that was already checked fires
// no toggled signal.
void TFormPhotoManager::Image6Click()
{
    m_ui->RadioButtonEnglish->setChecked(true);
    appTranslator().setLanguageIsEnglish(true);
    ApplyLanguage();
}

// The choice is read only from the Portuguese button; any other state is reported as English.
void TFormPhotoManager::ApplyLanguage()
{
    emit languageChosen(m_ui->RadioButtonPortuguese->isChecked() ? QStringLiteral("Portuguese") : QStringLiteral("English"));
}

// Checking a button fires its toggled handler, which sets the translator, but this emits no
// languageChosen.
void TFormPhotoManager::checkLanguage(const QString& language)
{
    (language == QLatin1String("Portuguese") ? m_ui->RadioButtonPortuguese : m_ui->RadioButtonEnglish)->setChecked(true);
}

void TFormPhotoManager::buildPopupMenuPhoto()
{
    // Captions and structure as every view shows them; the Parts that own each entry connect it.
    m_popupMenuPhoto = new QMenu(this);
    m_popupMenuPhoto->setObjectName(QStringLiteral("PopupMenuPhoto"));
    auto add = [](QMenu* menu, const char* name, const char* caption) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QLatin1String(name));
        return action;
    };
    auto submenu = [this](const char* name, const char* caption) {
        QMenu* menu = m_popupMenuPhoto->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    QMenu* popup = m_popupMenuPhoto;
    add(popup, "Open1", "Open");
    add(popup, "SlideShow1", "Slide Show");
    add(popup, "ShowOnTheLeft1", "Show on the left");
    popup->addSeparator();
    add(popup, "SaveIconToFile1", "Save icon to file");
    QMenu* copy = submenu("Copy1", "Copy");
    add(copy, "ToClipboard1", "To Clipboard");
    add(copy, "ToFile1", "To File");
    popup->addSeparator();
    QMenu* email = submenu("EMail1", "E-mail");
    add(email, "ThisPhoto1", "This photo");
    add(email, "AllPhotos1", "All photos");
    add(popup, "ExportPhotoToTelvarisAlbum1", "Export Photo to Telvaris album");
    QMenu* backup = submenu("BackupToTelvaris1", "Backup to Telvaris");
    add(backup, "ThisPhoto2", "This photo");
    add(backup, "AllPhotos2", "All photos");
    popup->addSeparator();
    add(popup, "JoinToAlbum1", "Join to album");
    add(popup, "Print1", "Print");
    popup->addSeparator();
    add(popup, "Remove1", "Remove");

    // Enablement is worked out afresh every time the menu is about to open.
    connect(popup, &QMenu::aboutToShow, this, &TFormPhotoManager::updatePopupMenuPhoto);
    // The "Photo" page's picture shares the views' menu.
    m_ui->dbImagePhoto->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->dbImagePhoto, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { popupRightAligned(m_popupMenuPhoto, m_ui->dbImagePhoto->mapToGlobal(at)); });
    // Enlarged views are shrunk first, so that the left-hand Photo page can be seen.
    connectPopupItem(QStringLiteral("ShowOnTheLeft1"), [this] {
        if (viewEnlarged())
            ButtonMaxMinClick();
        m_ui->PageControl1->setCurrentWidget(m_ui->TabSheetPhotoData);
    });
}

// An unknown name connects nothing, and that item stays disabled. Only items recorded here can
// ever be enabled.
void TFormPhotoManager::connectPopupItem(const QString& name, std::function<void()> work)
{
    QAction* item = m_popupMenuPhoto->findChild<QAction*>(name);
    if (!item)
        return;
    connect(item, &QAction::triggered, this, [work = std::move(work)] { work(); });
    m_popupItemsWithWork.append(item);
}

void TFormPhotoManager::updatePopupMenuPhoto()
{
    // An unset result counter counts as no photos, which disables every item.
    const bool photos = m_resultCount && m_resultCount() > 0;
    // Actions that open sub-menus are skipped here; their state is set below from their items.
    for (QAction* action : m_popupMenuPhoto->findChildren<QAction*>())
        if (!action->menu())
            action->setEnabled(photos && m_popupItemsWithWork.contains(action));
    // A sub-menu opens when one of its items works.
    for (QMenu* menu : m_popupMenuPhoto->findChildren<QMenu*>()) {
        const QList<QAction*> items = menu->actions();
        const bool any = std::any_of(items.begin(), items.end(), [](const QAction* item) { return item->isEnabled(); });
        menu->setEnabled(any);
        menu->menuAction()->setEnabled(any);
    }
    // ShowOnTheLeft1 is disabled when the Photo page already stands beside the views, that is,
    // when it is current and the views are not enlarged.
    if (photos) {
        const bool photoPageBeside = m_ui->PageControl1->currentWidget() == m_ui->TabSheetPhotoData && !viewEnlarged();
        m_popupMenuPhoto->findChild<QAction*>(QStringLiteral("ShowOnTheLeft1"))->setEnabled(!photoPageBeside);
    }
}

void TFormPhotoManager::connectMenus()
{
    const QList<QAction*> viewItems = {m_ui->ActionViewComplete,  m_ui->ActionViewRename, m_ui->ActionViewSmall,
                                       m_ui->ActionViewThumbnail, m_ui->ActionViewMicro,  m_ui->ActionViewList};
    // The list's order is the tab order of PageControlGridsPhotos: the first entry shows tab 0 and
    // the sixth shows tab 5.
    for (int page = 0; page < viewItems.size(); ++page)
        connect(viewItems[page], &QAction::triggered, this, [this, page] { m_ui->PageControlGridsPhotos->setCurrentIndex(page); });
    connect(m_ui->ActionViewMaximize, &QAction::triggered, this, &TFormPhotoManager::ButtonMaxMinClick);
    connect(m_ui->MenuView, &QMenu::aboutToShow, this, &TFormPhotoManager::updateMaximizeCaption);

    const QList<QAction*> searchItems = {m_ui->ActionSearchFolders, m_ui->ActionSearchLinks, m_ui->ActionSearchSizesTypes,
                                         m_ui->ActionSearchDate, m_ui->ActionSearchEMailed};
    // Each search entry opens the Search page at the sub-page with the same index, from 0 to 4.
    for (int page = 0; page < searchItems.size(); ++page)
        connect(searchItems[page], &QAction::triggered, this, [this, page] { showSearchPage(page); });

    connect(m_ui->ActionOperations, &QAction::triggered, this, [this] {
        m_ui->PageControl1->setCurrentWidget(m_ui->TabSheetPhotoData);
        QTabWidget* pages = m_ui->PageControl2;
        // Each use toggles between the Operations and More operations pages.
        pages->setCurrentWidget(pages->currentWidget() == m_ui->TabSheetOperations ? m_ui->TabSheetMoreOperations
                                                                                   : m_ui->TabSheetOperations);
    });
    connect(m_ui->ActionPreferencesColors, &QAction::triggered, this, [this] {
        m_ui->PageControl1->setCurrentWidget(m_ui->TabSheetSetupPrincipal);
        m_ui->PageControlHelp->setCurrentWidget(m_ui->TabSheetSubSetup);
    });
    connect(m_ui->About1, &QAction::triggered, this, [this] {
        m_ui->PageControl1->setCurrentWidget(m_ui->TabSheetSetupPrincipal);
        m_ui->PageControlHelp->setCurrentWidget(m_ui->TabSheetSetupAbout);
    });
    connect(m_ui->Main1, &QAction::triggered, this, [this] { emit helpRequested(0); });
    connect(m_ui->N7, &QAction::triggered, this, [this] { emit helpRequested(1); });
    // A click on the splash picture of the "Import" page reopens the splash as "about".
    m_ui->ImageImportFile->installEventFilter(this);
    m_ui->ImageImportFile->setCursor(Qt::PointingHandCursor);
    connect(m_ui->ActionFileExit, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->BitBtnExitGeral, &QPushButton::clicked, this, &QWidget::close);

    // Entries whose work arrives with their own subsystems are shown, and disabled until then.
    for (QAction* pending : {m_ui->ActionFileImportFromWebcam, m_ui->ActionFileImportFromReceivedEMails,
                             m_ui->ActionSearchClearAllSearchCriteria, m_ui->ActionSearchWizard})
        pending->setEnabled(false);
}

// The translator is set only through the toggled handler, so a flag click when Portuguese is
// already checked just emits the choice again.
void TFormPhotoManager::Image5Click()
{
    m_ui->RadioButtonPortuguese->setChecked(true);
    ApplyLanguage();
}

// subPage is an index in PageControlDirectories; connectMenus passes 0 to 4.
void TFormPhotoManager::showSearchPage(int subPage)
{
    m_ui->PageControl1->setCurrentWidget(m_ui->TabSheetSearch);
    m_ui->PageControlDirectories->setCurrentIndex(subPage);
}

void TFormPhotoManager::setColorValue(qint32 colorValue)
{
    m_colorValue = colorValue;
    // The colour box names the window's colour, however it was set; a colour it does not
    // offer leaves it blank.
    if (auto* colorBox = m_ui->GroupBoxColors->findChild<QComboBox*>(QStringLiteral("ColorBox1")))
        colorBox->setCurrentIndex(colorBox->findData(colorValue));
    QPalette palette = this->palette();
    // autoFillBackground makes the window paint its Window colour, so the chosen colour actually
    // shows behind the controls.
    palette.setColor(QPalette::Window, colorOf(colorValue));
    setPalette(palette);
    setAutoFillBackground(true);
}

bool TFormPhotoManager::viewEnlarged() const
{
    // Enlarged means the views' design starts at x 0; in the split design they start at 506.
    return m_layout->design(m_ui->PageControlGridsPhotos).left() <= 0;
}

void TFormPhotoManager::ButtonMaxMinClick()
{
    QWidget* views = m_ui->PageControlGridsPhotos;
    const bool enlarge = !viewEnlarged();
    m_ui->ButtonMaxMin->setText(TranslateText(enlarge ? QStringLiteral("Med") : QStringLiteral("Max")));
    m_ui->PageControl1->setVisible(!enlarge);
    m_ui->PageControlTopLeft->setVisible(!enlarge);
    if (enlarge) {
        m_viewsDesign = m_layout->design(views);
        // With the views at 506..996, the right side is trimmed by 1021 - 996 - 1 = 24. The result
        // runs from 0,0 to 996,721, which leaves the scroll bar's column at 997 free.
        m_layout->setDesign(views, QRect(QPoint(0, 0), DesignClientSize).adjusted(0, 0, -(DesignClientSize.width() - m_viewsDesign.right() - 1), 0));
    } else {
        const QRect full = m_layout->design(views);
        // The saved top-left returns, while the right and bottom stay as the enlarged design has
        // them.
        m_layout->setDesign(views, QRect(m_viewsDesign.topLeft(), QPoint(full.right(), full.bottom())));
    }
    // The scroll bar's top follows the views; its bottom stays.
    const QRect bar = m_layout->design(m_ui->ScrollBar1);
    const int top = m_layout->design(views).top();
    // Enlarged, the bar starts at 0; split, it starts at the views' top of 105. Its bottom stays
    // at 693.
    m_layout->setDesign(m_ui->ScrollBar1, QRect(QPoint(bar.left(), top), QPoint(bar.right(), bar.bottom())));
    updateMaximizeCaption();
}

void TFormPhotoManager::updateMaximizeCaption()
{
    // This is set after every switch and each time the View menu opens, so the entry names the
    // state it would switch to.
    m_ui->ActionViewMaximize->setText(TranslateText(viewEnlarged() ? QStringLiteral("Split desktop") : QStringLiteral("Maximize")));
}

void TFormPhotoManager::fitMaxMinButton()
{
    QPushButton* button = m_ui->ButtonMaxMin;
    const QStyle* style = button->style();
    // Margin and frame count on both sides. The maximum width is the text's advance plus this
    // padding, but never below the minimum width.
    const int padding = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                             + style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
    button->setMaximumWidth(std::max(button->minimumWidth(), button->fontMetrics().horizontalAdvance(button->text()) + padding));
}

// One filter serves the Max/Med holder, the splash picture, both flags, the write-to-us label and
// both radio buttons. A key or mouse release on either radio button applies the language through a
// zero-delay timer.
bool TFormPhotoManager::eventFilter(QObject* watched, QEvent* event)
{
    // A new text (a click, the language switch) asks the holder to lay out again.
    if (watched == m_ui->ButtonMaxMin->parent() && event->type() == QEvent::LayoutRequest)
        fitMaxMinButton();
    // A release of any mouse button on the splash picture asks for the about splash.
    if (watched == m_ui->ImageImportFile && event->type() == QEvent::MouseButtonRelease)
        emit aboutSplashRequested();
    const QString name = watched->objectName();
    const bool leftRelease = event->type() == QEvent::MouseButtonRelease
                             && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    // The flags and the write-to-us label act only on a left-button release, matched by object
    // name.
    if (leftRelease && name == QLatin1String("Image6"))
        Image6Click();
    else if (leftRelease && name == QLatin1String("Image5"))
        Image5Click();
    else if (leftRelease && name == QLatin1String("Label8"))
        emit writeToMakerRequested();
    else if (watched == m_ui->RadioButtonEnglish || watched == m_ui->RadioButtonPortuguese) {
        // After the button has taken the release and checked itself.
        if (event->type() == QEvent::KeyRelease)
            QTimer::singleShot(0, this, &TFormPhotoManager::RadioButtonEnglishKeyUp);
        else if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, &TFormPhotoManager::RadioButtonPortugueseMouseUp);
    }
    // Every event is passed on to the base class, so the watched widgets still handle their events
    // themselves.
    return QMainWindow::eventFilter(watched, event);
}

void TFormPhotoManager::closeEvent(QCloseEvent* event)
{
    // Closing an enlarged window only restores the split view; a second close then goes on.
    if (viewEnlarged()) {
        ButtonMaxMinClick();
        event->ignore();
        return;
    }
    // The owner's handler can stop the close by returning false; with no handler set, the window
    // closes.
    if (m_closeHandler && !m_closeHandler()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace telvaris
