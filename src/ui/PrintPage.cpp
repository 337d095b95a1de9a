/*
 * Builds the Print tab's layout buttons and range choice, and adds a one-photo "  Print" button to
 * the "One" tab. A layout button asks printedPositions for the search-result positions the range
 * choice picks around the views' current position. It then reads that layout's file from the
 * layout folder and turns each position into its placement order. The report is handed to the
 * runner, which is the print preview unless one was set. The one-photo print switches the range to
 * "selected" and the layout to 1 x 1, then puts the user's range back.
 */
#include "PrintPage.h"

#include "Catalogue.h"
#include "HomeFolder.h"
#include "PhotoSheetReport.h"
#include "PhotoViews.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

namespace telvaris {

namespace {

// The row of buttons of a top-left tab, shared with the other parts that put buttons there.
QBoxLayout* buttonRowOf(QWidget* tab)
{
    // Reuses the tab's box layout when it has one, so buttons placed by other parts share a single
    // row; only a tab without a layout gets a new row aligned top-left.
    if (auto* row = qobject_cast<QBoxLayout*>(tab->layout()))
        return row;
    auto* row = new QHBoxLayout(tab);
    row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return row;
}

} // namespace

// The layout folder starts as the shipped data folder beside the executable; setLayoutFolder may
// replace it before any button is pressed.
PrintPage::PrintPage(TFormPhotoManager& window, Catalogue& catalogue, PhotoViews& views)
    : QObject(&window), m_window(window), m_catalogue(catalogue), m_views(views)
    , m_layoutFolder(shippedDataFolder(QCoreApplication::applicationDirPath()))
{
    Ui::TFormPhotoManager& ui = window.ui();
    QWidget* tab = ui.TabSheetPrint;
    auto* page = new QHBoxLayout(tab);
    page->setContentsMargins(6, 2, 6, 2);
    auto* left = new QVBoxLayout;
    auto* label = new QLabel(QStringLiteral("Photos per page (horizontal x vertical)"), tab);
    label->setObjectName(QStringLiteral("LabelPhotosPerPage"));
    left->addWidget(label);
    auto* buttons = new QHBoxLayout;
    // Each entry pairs a button's object name and caption with the sheet layout its click passes
    // on.
    const struct {
        const char* name;
        const char* caption;
        SheetLayout layout;
    } layouts[] = {
        {"ButtonShowPhotoAlbum4x7", "4 x 7 ", SheetLayout::Sheet4x7},
        {"ButtonShowPhotoAlbum2x3", "2 x 3", SheetLayout::Sheet2x3},
        {"ButtonShowPhotoAlbum2x2", "2 x 2", SheetLayout::Sheet2x2},
        {"ButtonShowPhotoAlbum1x1", "1 x 1", SheetLayout::Sheet1x1},
    };
    for (const auto& layout : layouts) {
        auto* button = new QPushButton(QLatin1String(layout.caption), tab);
        button->setObjectName(QLatin1String(layout.name));
        buttons->addWidget(button);
        // The layout is captured by value because `layout` is a reference into the array that the
        // loop walks.
        connect(button, &QPushButton::clicked, this, [this, which = layout.layout] { ButtonShowPhotoAlbumClick(which); });
    }
    left->addLayout(buttons);
    left->addStretch();
    page->addLayout(left);

    auto* range = new QGroupBox(tab);
    range->setObjectName(QStringLiteral("RadioGroupWhichToPrint"));
    auto* rangeGrid = new QGridLayout(range);
    rangeGrid->setContentsMargins(6, 2, 6, 2);
    // Button ids run 0 to 3 in caption order, and choice() casts the checked id straight to
    // PrintChoice, so this order has to match that enum's order.
    m_choices = new QButtonGroup(this);
    const char* captions[] = {"all", "selected", "to cursor", "from cursor"};
    for (int index = 0; index < 4; ++index) {
        auto* radio = new QRadioButton(QLatin1String(captions[index]), range);
        radio->setObjectName(QStringLiteral("RadioWhichToPrint%1").arg(index));
        m_choices->addButton(radio, index);
        // Two columns of two: "all" (row 0, column 0), "selected" (1, 0), "to cursor" (0, 1),
        // "from cursor" (1, 1).
        rangeGrid->addWidget(radio, index % 2, index / 2);
    }
    // "all" starts checked, so a fresh page reads as PrintChoice 0.
    m_choices->button(0)->setChecked(true);
    page->addWidget(range);

    auto* printOne = new QPushButton(QStringLiteral("  Print"), ui.TabSheetOne);
    printOne->setObjectName(QStringLiteral("ButtonPrintOne"));
    buttonRowOf(ui.TabSheetOne)->insertWidget(0, printOne);
    connect(printOne, &QPushButton::clicked, this, &PrintPage::ButtonPrintOneClick);
    views.addOnePhotoButtons({printOne});
    // The pop-up menu's "Print1" item runs the same one-photo print as the button.
    window.connectPopupItem(QStringLiteral("Print1"), [this] { ButtonPrintOneClick(); });
}

PrintChoice PrintPage::choice() const
{
    // checkedId() is -1 when no button is checked; max turns that into 0, the first choice.
    return PrintChoice(std::max(0, m_choices->checkedId()));
}

void PrintPage::setChoice(PrintChoice choice)
{
    m_choices->button(int(choice))->setChecked(true);
}

void PrintPage::ButtonShowPhotoAlbumClick(SheetLayout layout)
{
    const SearchResult& result = m_catalogue.search().result();
    const std::vector<qsizetype> positions = printedPositions(choice(), m_views.currentPosition(), result.count());
    // When the choice picks no positions, no layout file is read and nothing is shown.
    if (positions.empty())
        return;
    const QString file = m_layoutFolder + u'/' + layoutFileName(layout);
    const LayoutRead read = readPrintLayout(file);
    // A layout that cannot be read stops the print. Its error text goes to the message shower if
    // one was set, otherwise to a modal box parented to the main window.
    if (!read.layout) {
        const QString text = TranslateText(QStringLiteral("The layout file cannot be used:")) + u' ' + read.error;
        if (m_showMessage)
            m_showMessage(text);
        else
            QMessageBox(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")), text,
                        QMessageBox::Ok, &m_window)
                .exec();
        return;
    }
    // Positions index the current search result; the report is given placement orders, in the same
    // order as the positions.
    std::vector<qint32> orders;
    orders.reserve(positions.size());
    for (qsizetype position : positions)
        orders.push_back(result.at(position).order);
    // The report reads the rows without moving the current one, so the current photo stays.
    const PhotoSheetReport report(m_catalogue, *read.layout);
    // The report lives on this stack frame, so a runner must finish with it before returning; the
    // default preview does, because exec() blocks until the dialog closes.
    if (m_runReport)
        m_runReport(report, orders);
    else
        runPreview(report, orders);
}

void PrintPage::ButtonPrintOneClick()
{
    // The user's range choice is saved and restored around the print; this relies on
    // ButtonShowPhotoAlbumClick running the report before it returns.
    const PrintChoice before = choice();
    setChoice(PrintChoice::Selected);
    ButtonShowPhotoAlbumClick(SheetLayout::Sheet1x1);
    setChoice(before);
}

void PrintPage::runPreview(const PhotoSheetReport& report, const std::vector<qint32>& orders)
{
    // The report applies its page setup before the preview is built, so the preview pages already
    // follow the layout.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(TranslateText(QStringLiteral("Telvaris Photo Manager")));
    printer.setCreator(QStringLiteral("Telvaris Photo Manager"));
    report.applyPageSetup(printer);
    QPrintPreviewDialog preview(&printer, &m_window);
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.setWindowTitle(TranslateText(QStringLiteral("Report Preview")));
    // The preview emits paintRequested each time it needs pages, including when printing from it;
    // every time, the whole report is drawn again onto the printer it is given. The references
    // stay valid only while exec() runs.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&report, &orders](QPrinter* target) { (void)report.print(*target, orders); });
    preview.exec();
}

} // namespace telvaris
