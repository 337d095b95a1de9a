/*
 * Keeps each delivered frame as the current one before announcing it.
 */
#include "CameraSource.h"

namespace telvaris {

void CameraSource::deliver(const QImage& frame)
{
    m_frame = frame;
    emit frameChanged(frame);
}

} // namespace telvaris
