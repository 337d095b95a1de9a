#pragma once
// The help window: the introduction and the page that will hold a button for each
// walkthrough of the assistant. Created once by the start-up, shown and hidden on
// demand. User-interface thread only.

#include <QWidget>
#include <memory>

namespace Ui {
class TFormPhotoManagerhelp;
}

namespace telvaris {

class TFormPhotoManagerhelp : public QWidget {
    Q_OBJECT
public:
    enum Page { IntroductionPage = 0, WizardsPage = 1 };

    explicit TFormPhotoManagerhelp(QWidget* parent = nullptr);
    ~TFormPhotoManagerhelp() override;

    // Shows the window on `page`, centred on `mainWindow` when given, and brings it to
    // the front.
    void showPage(Page page, const QWidget* mainWindow = nullptr);

    // The page the assistant fills with its walkthrough buttons.
    QWidget* wizardsPage() const;

signals:
    // The link inviting the user to write to the maker was clicked.
    void writeToMakerRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillIntroduction();

    std::unique_ptr<Ui::TFormPhotoManagerhelp> ui;
};

} // namespace telvaris
