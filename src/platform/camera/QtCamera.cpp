/*
 * Previews a Qt camera through one capture session whose video sink turns frames into pictures for
 * CameraSource::deliver. The session and sink live as long as the object. Only the QCamera is made
 * by activate and dropped by deactivate, and whether it exists is what isActive reports.
 */
#include "QtCamera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace telvaris {

struct QtCamera::Session {
    QMediaCaptureSession capture;
    QVideoSink sink;
    std::unique_ptr<QCamera> camera;
};

QtCamera::QtCamera(QObject* parent) : CameraSource(parent), m_session(std::make_unique<Session>())
{
    m_session->capture.setVideoSink(&m_session->sink);
    // Frames that arrive after deactivate are ignored, and frames that convert to a null picture
    // are dropped.
    connect(&m_session->sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (!isActive())
            return;
        const QImage picture = frame.toImage();
        if (!picture.isNull())
            deliver(picture);
    });
}

QtCamera::~QtCamera()
{
    deactivate();
}

QList<CameraDevice> QtCamera::devices() const
{
    QList<CameraDevice> found;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        found.append({device.id(), device.description()});
    return found;
}

bool QtCamera::activate(const QByteArray& id, QString* error)
{
    deactivate();
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    // The default camera is kept unless a device with the given id exists; an id that matches no
    // device keeps the default.
    QCameraDevice chosen = QMediaDevices::defaultVideoInput();
    for (const QCameraDevice& device : inputs)
        if (device.id() == id)
            chosen = device;
    if (inputs.isEmpty() || chosen.isNull()) {
        *error = QStringLiteral("No camera was detected.");
        return false;
    }
    auto camera = std::make_unique<QCamera>(chosen);
    // Errors count only while active. The camera is deactivated before failed is emitted, as the
    // signal's contract says.
    connect(camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& message) {
        if (!isActive())
            return;
        deactivate();
        emit failed(message);
    });
    m_session->capture.setCamera(camera.get());
    m_session->camera = std::move(camera);
    m_session->camera->start();
    // A start that fails at once is reported through error and undone here, rather than through
    // failed.
    if (m_session->camera->error() != QCamera::NoError) {
        *error = m_session->camera->errorString();
        deactivate();
        return false;
    }
    return true;
}

void QtCamera::deactivate()
{
    if (!m_session->camera)
        return;
    // Taken out first: a stop that reports an error finds the camera already gone.
    std::unique_ptr<QCamera> camera = std::move(m_session->camera);
    camera->stop();
    m_session->capture.setCamera(nullptr);
}

bool QtCamera::isActive() const
{
    return m_session->camera != nullptr;
}

} // namespace telvaris
