#pragma once
// The progress window: one always-on-top window that long operations show with their
// own caption, a bar they feed through a callback and an optional CANCEL button.
// Created once by the start-up; user-interface thread only. Serves one operation at a
// time: callers must not nest two operations that both show it.

#include "ProgressDisplay.h"

#include <QWidget>
#include <memory>

class QTimer;

namespace Ui {
class TformProgression;
}

namespace telvaris {

class TformProgression : public QWidget, public ProgressDisplay {
    Q_OBJECT
public:
    explicit TformProgression(QWidget* parent = nullptr);
    ~TformProgression() override;

    // ProgressDisplay: show() with a caption starts an operation; close() ends it with
    // the bar swept up to 100.
    void show(const QString& caption, std::function<int()> progressCallback, bool cancelVisible) override;
    void refresh() override;
    void close() override;
    bool cancelRequested() const override { return m_cancelRequested; }

    using QWidget::show;

    int position() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buttonCANCELClick();
    void Timer1Timer();
    void sweepToEnd();

    std::unique_ptr<Ui::TformProgression> ui;
    QTimer* Timer1;
    std::function<int()> m_progressCallback;
    bool m_cancelRequested = false;
};

} // namespace telvaris
