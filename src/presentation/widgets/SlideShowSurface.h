#pragma once
// OpenGL1 of the slide show: the turning prism of the current photo and its two neighbours,
// and below it the strip of small tiles with the logo in the middle, drawn with a small
// shader program from the turn and the texture ring the slide show keeps. Owned by the
// slide show window; user-interface thread only.

#include "SlideTextures.h"

#include <QHash>
#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <functional>
#include <memory>

class QOpenGLShaderProgram;

namespace telvaris {

// Whether this machine gives an OpenGL context with shader programs; asked once.
bool OpenGLAvailable();

class SlideShowSurface : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    SlideShowSurface(const TurnGeometry& turn, QWidget* parent = nullptr);
    ~SlideShowSurface() override;

    // Told once when OpenGL fails: no context, a shader that does not build, or an error
    // while painting; the text says what failed.
    void setFailureHandler(std::function<void(const QString& error)> handler) { m_failed = std::move(handler); }
    // Frames painted so far.
    qint64 framesPainted() const { return m_frames; }
    // Textures uploaded and still held.
    qsizetype texturesHeld() const { return m_textures.size(); }

    // The picture of the main window's logo, 128 x 128.
    static const SlideTexture& LogoTexture();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void TransformCubePaint(QMatrix4x4 modelView);
    void DrawPhotoTile(const SlideTexture& texture, float thickness, float halfSize, float z, float y, float x,
                       const QMatrix4x4& modelView);
    unsigned textureFor(const SlideTexture& texture);
    void releaseUnusedTextures();
    void fail(const QString& error);

    const TurnGeometry& m_turn;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    QMatrix4x4 m_projection;
    QHash<quint64, unsigned> m_textures; // uploaded textures by the serial of what they show
    QList<quint64> m_usedThisFrame;
    std::function<void(const QString&)> m_failed;
    bool m_broken = false;
    qint64 m_frames = 0;
};

} // namespace telvaris
