#pragma once
// OpenGL1 of the slide show: the turning prism of the current photo and its two neighbours,
// and below it the strip of small tiles with the logo in the middle, drawn with a small
// shader program from the turn and the texture ring the slide show keeps. Owned by the
// slide show window; user-interface thread only.

#include "SlideTextures.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QOpenGLContext;
class QOpenGLShaderProgram;
class QWindow;

namespace telvaris {

// Whether this machine gives an OpenGL context with shader programs; asked once.
bool OpenGLAvailable();

// The scene is drawn straight into a native OpenGL window inside this widget: a QOpenGLWidget
// would have every frame composed again with the rest of the window, which costs a software
// renderer three times the scene itself. The native window lets mouse presses through to the
// widgets below it.
class SlideShowSurface : public QWidget, protected QOpenGLFunctions {
public:
    SlideShowSurface(const TurnGeometry& turn, QWidget* parent = nullptr);
    ~SlideShowSurface() override;

    // Told once when OpenGL fails: no context, a shader that does not build, or an error
    // while painting; the text says what failed.
    void setFailureHandler(std::function<void(const QString& error)> handler) { m_failed = std::move(handler); }
    // A frame is drawn soon; several requests before it make one frame.
    void requestFrame();
    // A frame drawn at once, when the window shows.
    void drawFrame();
    // A frame drawn and read back, as it shows; null when nothing could be drawn.
    QImage grabFramebuffer();
    // Frames drawn so far.
    qint64 framesPainted() const { return m_frames; }
    // Textures uploaded and still held.
    qsizetype texturesHeld() const { return m_textures.size(); }

    // The colour around the scene.
    static constexpr QColor Background{242, 242, 242};
    // The picture of the main window's logo, 128 x 128.
    static const SlideTexture& LogoTexture();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool makeCurrent();
    bool initializeGL();
    void paintGL();
    void TransformCubePaint(QMatrix4x4 modelView);
    void DrawPhotoTile(const SlideTexture& texture, float thickness, float halfSize, float z, float y, float x,
                       const QMatrix4x4& modelView);
    unsigned textureFor(const SlideTexture& texture);
    void releaseUnusedTextures();
    void fail(const QString& error);

    const TurnGeometry& m_turn;
    QWindow* m_window;     // owned by its container, a child of this widget
    QWidget* m_container;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    int m_positionAttribute = -1;
    int m_texCoordAttribute = -1;
    int m_normalAttribute = -1;
    QMatrix4x4 m_projection;
    QHash<quint64, unsigned> m_textures; // uploaded textures by the serial of what they show
    QList<quint64> m_usedThisFrame;
    QTimer m_frameTimer;
    std::function<void(const QString&)> m_failed;
    bool m_broken = false;
    qint64 m_frames = 0;
};

} // namespace telvaris
