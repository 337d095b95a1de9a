#pragma once
// The cameras the system offers through Qt Multimedia, previewed through a video sink
// whose frames become pictures. User-interface thread only.

#include "CameraSource.h"

#include <memory>

namespace telvaris {

class QtCamera : public CameraSource {
    Q_OBJECT
public:
    explicit QtCamera(QObject* parent = nullptr);
    ~QtCamera() override;

    QList<CameraDevice> devices() const override;
    bool activate(const QByteArray& id, QString* error) override;
    void deactivate() override;
    bool isActive() const override;

private:
    struct Session;
    std::unique_ptr<Session> m_session;
};

} // namespace telvaris
