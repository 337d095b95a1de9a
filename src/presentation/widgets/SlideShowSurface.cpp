/*
 * Draws the slide show scene with OpenGL shaders into a native window embedded in a widget. The
 * scene is a strip of small tiles with the logo in the middle, and a three-faced prism whose turn
 * comes from the shared TurnGeometry. The context and program are made lazily on the first draw
 * with the window exposed. Frames come from expose events or from requestFrame, which merges
 * requests into one zero-delay timer. Each frame binds textures by serial, uploading new ones once
 * and deleting those it did not use. The first error is passed to m_failed, after which the
 * surface only clears to grey.
 */
#include "SlideShowSurface.h"

#include <QExposeEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QSvgRenderer>
#include <QWindow>

#include <cmath>
#include <optional>

namespace telvaris {

namespace {

constexpr float H = 1.2f; // half the side of a prism face, in scene units

// Light 1: white ambient, diffuse and specular, from the viewer. Front faces: white ambient
// and diffuse material; back faces keep the default material. Specular material is black by
// default, so no highlight. The texture is modulated by the light, lit from both sides.
// As with the fixed-function light, the light is worked out at the vertices: a software
// renderer then spends per pixel only the texture look-up.
const char* const VertexShader = R"(
attribute vec3 position;
attribute vec2 texCoord;
attribute vec3 normal;
uniform mat4 modelView;
uniform mat4 projection;
uniform mat3 normalMatrix;
varying vec2 uv;
varying vec2 lit; // front faces, back faces
void main()
{
    uv = texCoord;
    vec3 eyeNormal = normalize(normalMatrix * normal);
    vec3 toLight = vec3(0.0, 0.0, 1.0);
    lit = min(vec2(0.2 * 1.0 + 1.0 * 1.0 + max(dot(eyeNormal, toLight), 0.0),
                   0.2 * 0.2 + 1.0 * 0.2 + 0.8 * max(dot(-eyeNormal, toLight), 0.0)),
              vec2(1.0));
    gl_Position = projection * modelView * vec4(position, 1.0);
}
)";

const char* const FragmentShader = R"(
uniform sampler2D picture;
varying vec2 uv;
varying vec2 lit;
void main()
{
    gl_FragColor = vec4(texture2D(picture, uv).rgb * (gl_FrontFacing ? lit.x : lit.y), 1.0);
}
)";

QString glErrorText(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return QStringLiteral("invalid enumerant");
    case GL_INVALID_VALUE:
        return QStringLiteral("invalid value");
    case GL_INVALID_OPERATION:
        return QStringLiteral("invalid operation");
    case GL_OUT_OF_MEMORY:
        return QStringLiteral("out of memory");
    default:
        return QStringLiteral("OpenGL error 0x%1").arg(error, 4, 16, QLatin1Char('0'));
    }
}

// The native window the scene is drawn into; it draws whenever the window system shows it.
class SceneWindow : public QWindow {
public:
    explicit SceneWindow(std::function<void()> exposed) : m_exposed(std::move(exposed))
    {
        setSurfaceType(QSurface::OpenGLSurface);
        // Presses and keys belong to the slide show window underneath.
        setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }

protected:
    void exposeEvent(QExposeEvent*) override
    {
        // Expose events also arrive when the window stops being visible; only a visible window
        // draws.
        if (isExposed())
            m_exposed();
    }

private:
    std::function<void()> m_exposed;
};

} // namespace

bool OpenGLAvailable()
{
    // Worked out once per process with a throw-away context on an offscreen surface. The answer
    // needs a context that can be made current as well as shader program support.
    static std::optional<bool> known;
    if (known)
        return *known;
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    known = context.create() && surface.isValid() && context.makeCurrent(&surface)
            && QOpenGLShaderProgram::hasOpenGLShaderPrograms(&context);
    if (context.isValid())
        context.doneCurrent();
    return *known;
}

const SlideTexture& SlideShowSurface::LogoTexture()
{
    // Built once on first use: the SVG drawn over white into a square of SmallTextureSide, shared
    // by every surface for the rest of the run.
    static const SlideTexture logo = [] {
        QImage picture(SmallTextureSide, SmallTextureSide, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QSvgRenderer renderer(QStringLiteral(":/telvaris/presentation/logo.svg"));
        QPainter painter(&picture);
        renderer.render(&painter);
        painter.end();
        return MakeSquareTexture(picture, SmallTextureSide);
    }();
    return logo;
}

SlideShowSurface::SlideShowSurface(const TurnGeometry& turn, QWidget* parent) : QWidget(parent), m_turn(turn)
{
    setObjectName(QStringLiteral("OpenGL1"));
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24); // asked as 32 bits once; 24 is what drivers give
    format.setStencilBufferSize(0);
    auto* window = new SceneWindow([this] { drawFrame(); });
    window->setFormat(format);
    m_window = window;
    // The container takes ownership of the window and holds it inside this widget; resizeEvent
    // keeps it covering the whole widget.
    m_container = QWidget::createWindowContainer(window, this);
    m_container->setFocusPolicy(Qt::NoFocus);
    m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Near plane 1, far plane 11. The scene's origin sits at depth 4, and the strip's tiles lie at
    // about 10.2 to 10.7, inside the far plane.
    m_projection.frustum(-1, 1, -1, 1, 1, 11);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &SlideShowSurface::drawFrame);
}

SlideShowSurface::~SlideShowSurface()
{
    // Textures and the program can only be freed on the GL side with the context current, so the
    // program is reset while it is.
    if (m_context && m_context->makeCurrent(m_window)) {
        for (unsigned texture : std::as_const(m_textures))
            glDeleteTextures(1, &texture);
        m_program.reset();
        m_context->doneCurrent();
    }
    m_program.reset();
}

void SlideShowSurface::fail(const QString& error)
{
    if (m_broken)
        return;
    // Only the first failure is reported. From here on makeCurrent refuses and paintGL only
    // clears.
    m_broken = true;
    if (m_failed)
        m_failed(error);
}

void SlideShowSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_container->setGeometry(rect());
}

bool SlideShowSurface::initializeGL()
{
    // Made only when the window is first exposed, with the format set on the window in the
    // constructor.
    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(m_window->requestedFormat());
    if (!m_context->create() || !m_context->makeCurrent(m_window)) {
        fail(QStringLiteral("no OpenGL context"));
        return false;
    }
    initializeOpenGLFunctions();
    m_program = std::make_unique<QOpenGLShaderProgram>();
    if (!m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader)
        || !m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader) || !m_program->link()) {
        fail(m_program->log());
        return false;
    }
    // DrawPhotoTile skips the normal array when its location is negative.
    m_positionAttribute = m_program->attributeLocation("position");
    m_texCoordAttribute = m_program->attributeLocation("texCoord");
    m_normalAttribute = m_program->attributeLocation("normal");
    // With alignment 1, GL reads an RGB row of width 5 as 15 bytes instead of rounding it up to
    // 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return true;
}

bool SlideShowSurface::makeCurrent()
{
    // A hidden or broken surface draws nothing; the first visible draw creates the context.
    if (m_broken || !m_window->isExposed())
        return false;
    if (!m_context)
        return initializeGL();
    if (!m_context->makeCurrent(m_window)) {
        fail(QStringLiteral("no OpenGL context"));
        return false;
    }
    return true;
}

void SlideShowSurface::requestFrame()
{
    // Several requests made before the event loop runs give a single frame.
    if (!m_frameTimer.isActive())
        m_frameTimer.start(0);
}

void SlideShowSurface::drawFrame()
{
    // Stopped here so a frame drawn by an expose does not run again when a pending timer fires.
    m_frameTimer.stop();
    if (!makeCurrent())
        return;
    paintGL();
    m_context->swapBuffers(m_window);
}

QImage SlideShowSurface::grabFramebuffer()
{
    if (!makeCurrent())
        return {};
    paintGL();
    // Physical pixels: an 800x600 window at ratio 2 is read as 1600x1200.
    const QSize size = m_window->size() * m_window->devicePixelRatio();
    QImage frame(size, QImage::Format_RGBA8888);
    // RGBA rows are four bytes per pixel, so alignment 4 adds no padding and matches the QImage
    // rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    m_context->swapBuffers(m_window);
    // OpenGL's rows run bottom up.
    return frame.mirrored().convertToFormat(QImage::Format_RGB32);
}

void SlideShowSurface::paintGL()
{
    const QSize size = m_window->size() * m_window->devicePixelRatio();
    glViewport(0, 0, size.width(), size.height());
    // The grey clear happens even when broken, so a failed surface still shows a plain background.
    glClearColor(0.95f, 0.95f, 0.95f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_broken || !m_program)
        return;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    m_program->bind();
    m_program->setUniformValue("projection", m_projection);
    m_program->setUniformValue("picture", 0);
    // textureFor records every serial drawn from here on, and releaseUnusedTextures frees the rest
    // after the frame.
    m_usedThisFrame.clear();
    // TransformCube: its translation; TransformCubePaint draws relative to it.
    QMatrix4x4 modelView;
    modelView.translate(-1, 0, -4);
    TransformCubePaint(modelView);
    m_program->release();
    releaseUnusedTextures();
    ++m_frames;
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        fail(QStringLiteral("Error in FormPaint\r") + glErrorText(error));
}

void SlideShowSurface::TransformCubePaint(QMatrix4x4 modelView)
{
    modelView.translate(1, 0, 0); // the scene's origin at (0, 0, -4)
    const TextureRing& ring = m_turn.ring;
    // The strip below: the logo in the middle, the small tiles of two photos on each side.
    for (int k = -2; k <= 2; ++k) {
        QMatrix4x4 tile = modelView;
        if (k == 0) {
            tile.translate(0, -9.25f, 0);
            DrawPhotoTile(LogoTexture(), 0, H * 2 / 3, -7, 0, 0, tile);
        } else if (!ring.slot(k).isEmpty()) {
            tile.translate(0, -9.5f - std::abs(m_turn.TurnAngle) / 12, 0);
            DrawPhotoTile(ring.slot(k).small, H / 3, H * 3 / 5, -7, 0, k * H * 2.5f, tile);
        }
    }
    // The prism: the current photo in front, its neighbours on the faces beside it.
    modelView.translate(m_turn.TurnShiftX, 0, 0);
    modelView.rotate(-m_turn.TurnAngle, 0, 1, 0);
    const struct {
        int slot;
        float x;
        float z;
        float angle;
    } faces[] = {
        {-1, -H * 2.5f, m_turn.TurnDepth, 60},
        {1, H * 2.5f, m_turn.TurnDepth, -60},
        {0, 0, m_turn.TurnDepth - H * 1.44f, 0},
    };
    for (const auto& face : faces) {
        QMatrix4x4 placed = modelView;
        placed.translate(face.x, 0, face.z);
        placed.rotate(face.angle, 0, 1, 0);
        DrawPhotoTile(ring.slot(face.slot).large, 0, H, 0, 0, 0, placed);
    }
}

void SlideShowSurface::DrawPhotoTile(const SlideTexture& texture, float thickness, float h, float z, float y, float x,
                                     const QMatrix4x4& modelView)
{
    // An empty texture draws nothing and binds nothing.
    if (texture.isEmpty())
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textureFor(texture));
    m_program->setUniformValue("modelView", modelView);
    m_program->setUniformValue("normalMatrix", modelView.normalMatrix());

    const float front = z + h;
    // A square of side 2h centred on (x, y), facing +z at depth z + h, drawn as a strip: top left,
    // bottom left, top right, bottom right. The logo's, for one, is 1.6 across at depth -6.2.
    const GLfloat faceVertices[] = {x - h, y + h, front, x - h, y - h, front, x + h, y + h, front, x + h, y - h, front};
    // The texture coordinates start at x, which the GL_REPEAT wrap set in textureFor folds back
    // into the picture.
    const GLfloat faceCoords[] = {x, 0, x, 1, x + 1, 0, x + 1, 1};
    const GLfloat faceNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const int position = m_positionAttribute;
    const int texCoord = m_texCoordAttribute;
    const int normal = m_normalAttribute;
    m_program->enableAttributeArray(position);
    m_program->enableAttributeArray(texCoord);
    m_program->setAttributeArray(position, faceVertices, 3);
    m_program->setAttributeArray(texCoord, faceCoords, 2);
    if (normal >= 0) {
        m_program->enableAttributeArray(normal);
        m_program->setAttributeArray(normal, faceNormals, 3);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    if (thickness != 0) {
        // The band around the tile from its face back by the thickness: right, back and left
        // sides (the front side is the face itself), in both windings so that it shows from
        // either side. Its texture coordinate is the grey border's.
        const float back = front - thickness;
        const float ring[][2] = {{x + h, front}, {x + h, back}, {x - h, back}, {x - h, front}};
        GLfloat outward[8 * 3];
        GLfloat inward[8 * 3];
        GLfloat normals[8 * 3];
        GLfloat coords[8 * 2] = {};
        // Each corner of the band gives a top and a bottom vertex. inward takes them in the
        // reverse order, so with back faces culled one of the two strips shows from either side.
        for (int i = 0; i < 4; ++i) {
            const float top[] = {ring[i][0], y + h, ring[i][1]};
            const float bottom[] = {ring[i][0], y - h, ring[i][1]};
            for (int c = 0; c < 3; ++c) {
                outward[(2 * i) * 3 + c] = top[c];
                outward[(2 * i + 1) * 3 + c] = bottom[c];
                inward[(2 * i) * 3 + c] = bottom[c];
                inward[(2 * i + 1) * 3 + c] = top[c];
            }
        }
        for (int i = 0; i < 8; ++i) {
            // Each normal points from the band's centre line to its corner, so it is diagonal. For
            // h 0.72 and thickness 0.4, the front right corner gets about (0.96, 0, 0.27).
            const float nx = ring[i / 2][0] - x;
            const float nz = ring[i / 2][1] - (front - thickness / 2);
            const float length = std::sqrt(nx * nx + nz * nz);
            normals[i * 3] = nx / length;
            normals[i * 3 + 1] = 0;
            normals[i * 3 + 2] = nz / length;
            // The v coordinate stays 0 from the initialiser, so every band vertex samples the
            // texture at (x, 0).
            coords[i * 2] = x;
        }
        m_program->setAttributeArray(texCoord, coords, 2);
        if (normal >= 0)
            m_program->setAttributeArray(normal, normals, 3);
        m_program->setAttributeArray(position, outward, 3);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 8);
        m_program->setAttributeArray(position, inward, 3);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 8);
    }
    m_program->disableAttributeArray(position);
    m_program->disableAttributeArray(texCoord);
    if (normal >= 0)
        m_program->disableAttributeArray(normal);
}

unsigned SlideShowSurface::textureFor(const SlideTexture& texture)
{
    // Each texture is uploaded once and kept while the ring holds it.
    m_usedThisFrame.append(texture.serial);
    if (const auto found = m_textures.constFind(texture.serial); found != m_textures.cend())
        return *found;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Nearest filtering without mipmaps, so level 0 alone makes the texture complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, texture.width, texture.height, 0, GL_RGB, GL_UNSIGNED_BYTE, texture.rgb.constData());
    m_textures.insert(texture.serial, name);
    return name;
}

void SlideShowSurface::releaseUnusedTextures()
{
    for (auto held = m_textures.begin(); held != m_textures.end();) {
        if (m_usedThisFrame.contains(held.key())) {
            ++held;
            continue;
        }
        GLuint name = *held;
        glDeleteTextures(1, &name);
        held = m_textures.erase(held);
    }
}

} // namespace telvaris
