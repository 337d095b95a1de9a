#pragma once
// For the capture windows' tests: a camera that sends pictures read from files, a reader
// that answers each message box as it opens and keeps its text, and an empty catalogue in
// a temporary folder with its import.

#include "CameraSource.h"
#include "Catalogue.h"
#include "Importer.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace telvaris::testing {

class FileCamera : public CameraSource {
public:
    QList<CameraDevice> devices() const override { return cameras; }
    bool activate(const QByteArray& id, QString* error) override
    {
        activations << id;
        if (cameras.isEmpty()) {
            *error = QStringLiteral("no camera");
            return false;
        }
        m_active = true;
        return true;
    }
    void deactivate() override { m_active = false; }
    bool isActive() const override { return m_active; }

    // Sends the picture of `file` as the next frame, as a camera does while active.
    void send(const QString& file)
    {
        if (m_active)
            deliver(QImage(file));
    }
    void breakDown(const QString& message)
    {
        m_active = false;
        emit failed(message);
    }

    QList<CameraDevice> cameras{{"video0", QStringLiteral("Built-in camera")}};
    QList<QByteArray> activations;

private:
    bool m_active = false;
};

// Answers the boxes with the buttons prepared, then with No where a box offers it, else
// with its first button.
class BoxAnswerer {
public:
    BoxAnswerer()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            QAbstractButton* button = nullptr;
            if (!answers.empty()) {
                button = box->button(answers.front());
                answers.pop_front();
            }
            if (!button)
                button = box->button(QMessageBox::No);
            if (!button)
                button = box->buttons().value(0);
            button->click();
        });
        m_poll.start(5);
    }
    std::deque<QMessageBox::StandardButton> answers;
    QStringList texts;

private:
    QTimer m_poll;
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
        ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("/images")));
        catalogue = std::make_unique<Catalogue>(data());
        ASSERT_TRUE(catalogue->OpenMainTables());
        catalogue->RefreshSearchData();
        importer = std::make_unique<Importer>(*catalogue, m_temp.filePath(QStringLiteral("mail")));
    }
    QString data() const { return m_temp.filePath(QStringLiteral("PhotosTelvarisDatabase")); }
    QString path(const QString& name) const { return m_temp.filePath(name); }

    QTemporaryDir m_temp;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<Importer> importer;
};

} // namespace telvaris::testing
