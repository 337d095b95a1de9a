#pragma once
// The splash window: the picture and the start-up progress while the program starts,
// then the language buttons (first start) or the welcome button; reopened from the main
// window as the "about" view. Created once by the start-up; user-interface thread only.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QTimer;

namespace Ui {
class TsplashScreenPhotos;
}

namespace telvaris {

class TsplashScreenPhotos : public QWidget {
    Q_OBJECT
public:
    // `settingsFile` is the home folder's TelvarisPhoto.ini: its presence tells a later
    // start from the first one, and its first line names the language.
    explicit TsplashScreenPhotos(const QString& settingsFile, QWidget* parent = nullptr);
    ~TsplashScreenPhotos() override;

    // Hides the progress bar and offers the welcome button (about mode or a later start,
    // with the focus unless in about mode) or the two language buttons (first start).
    void SplashShowChoices(bool aboutMode);
    // The splash reopened from the main window: the welcome button reads "Better manage
    // and share your pictures!", the choices are prepared in about mode and the window
    // is shown, not modal.
    void ShowAbout();

    int progress() const;
    void setProgress(int position);

    // The bar stops creeping while this window (the progress window) is visible.
    void setProgressWindow(QWidget* progressWindow) { m_progressWindow = progressWindow; }
    // A click on the picture closes the splash only while this answers true; the main
    // window answers whether its copy of the picture is hidden. Without a rule it does.
    void setPictureClickCloses(std::function<bool()> rule) { m_pictureClickCloses = std::move(rule); }

    // The splash picture, for the main window's own copy.
    QPixmap picture() const { return m_picture; }

signals:
    // The user chose "Português" on the first start; emitted before the splash closes.
    void portugueseChosen();
    // The splash was closed (a button or the picture), not merely hidden.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void choiceClicked(QObject* sender);
    void Timer1Timer();

    std::unique_ptr<Ui::TsplashScreenPhotos> ui;
    QTimer* Timer1;
    QString m_settingsFile;
    QPixmap m_picture;
    QPointer<QWidget> m_progressWindow;
    std::function<bool()> m_pictureClickCloses;
};

} // namespace telvaris
