#pragma once
// What the webcam window asks of a camera: the cameras attached, a preview of one sent as
// frames, and the frame sent last. QtCamera is the real one; tests send frames from files.
// User-interface thread only.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

namespace telvaris {

struct CameraDevice {
    QByteArray id; // what activate() takes
    QString description;
};

class CameraSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<CameraDevice> devices() const = 0;
    // Connects to the camera `id`, or the system's default one when it is empty, and starts
    // sending frames; false, with the reason in English, when no camera answers.
    virtual bool activate(const QByteArray& id, QString* error) = 0;
    // Stops the frames and lets the camera go; the last frame stays.
    virtual void deactivate() = 0;
    virtual bool isActive() const = 0;

    // Null until a frame has come.
    const QImage& currentFrame() const { return m_frame; }

signals:
    void frameChanged(const QImage& frame);
    // The camera stopped by itself while sending frames (unplugged, taken by another
    // program); it is deactivated already. The reason in English.
    void failed(const QString& message);

protected:
    void deliver(const QImage& frame);
    void forgetFrame() { m_frame = QImage(); }

private:
    QImage m_frame;
};

} // namespace telvaris
