// A surface z = sin(x y) spinning in the real main window, its graph pane
// 1000 x 680, against a plain OpenGL loop in the same process that draws the
// same mesh (the graph's own positions, normals and triangles, in buffer
// objects filled once) into a window of the same size: per frame a clear,
// the turn, one draw of the mesh, a swap. The program's rate is taken with
// the frame-rate meter on, which lets it draw as fast as it can
// ("meter_fps"), and as a person sees it without the meter ("paced_fps",
// held to the redraw interval by design). "ratio" is meter_fps over
// plain_fps. Each repetition is one round of both; quote the medians. Run
// under an X server with GLX: xvfb-run -a -s "-screen 0 1600x1200x24"
// with QT_QPA_PLATFORM=xcb.
#include "support/MainWindowDriver.h"

#include "app/CGraphView.h"
#include "app/CMainFrame.h"
#include "document/DocState.h"
#include "graphmodel/A3DGraphView.h"
#include "graphs2d/GraphSet.h"
#include "graphs3d/AGridSurface.h"
#include "rendering/GLProbe.h"
#include "rendering/ViewRenderContext.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtGlobal>

#include <GL/gl.h>
#include <GL/glu.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int kPaneWidth = 1000, kPaneHeight = 680;

MainWindowDriver& Window()
{
    static MainWindowDriver* window = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        auto* w = new MainWindowDriver;
        if (!w->Start(QString(), 1100, 1000))
            return w;
        // The frame grows or shrinks by what the pane lacks or has too much.
        for (int round = 0; round < 3; ++round) {
            QWidget* pane = w->GraphWindow();
            const QSize lack(kPaneWidth - pane->width(), kPaneHeight - pane->height());
            if (lack.isNull())
                break;
            w->Frame()->resize(w->Frame()->size() + lack);
            w->Run(300);
        }
        w->TypeEquation(QStringLiteral("z=sin(xy){RET}"));
        w->WaitForGraphs();
        return w;
    }();
    return *window;
}

AGridSurface* Surface(DocState* doc, A3DGraphView*& view)
{
    auto* graphs = static_cast<GraphSet*>(doc->Graphs);
    view = graphs ? graphs->views3D[0] : nullptr;
    if (!view || view->graphs.count != 1)
        return nullptr;
    return dynamic_cast<AGridSurface*>(view->graphs[0]);
}

// The program's own loop for a while; frames presented per second.
double ProgramRate(int milliseconds)
{
    const uint32_t before = GetFramesPresented();
    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return (GetFramesPresented() - before) / seconds.count();
}

// The same mesh drawn by a bare loop: fixed-function lighting, buffer
// objects filled once, the camera of the program's starting view.
class PlainLoop {
public:
    PlainLoop(const AGridSurface& s, int samples)
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        format.setDepthBufferSize(24);
        format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        format.setSamples(samples > 0 ? samples : -1);
        window_.setSurfaceType(QSurface::OpenGLSurface);
        window_.setFormat(format);
        window_.resize(kPaneWidth, kPaneHeight);
        window_.show();
        const bool exposed = QTest::qWaitForWindowExposed(&window_);
        context_.setFormat(format);
        ok_ = exposed && context_.create() && context_.makeCurrent(&window_);
        if (!ok_)
            return;
        const int vertices = s.Copies() * s.GridSize() * s.GridSize();
        std::vector<float> interleaved;
        interleaved.reserve(static_cast<size_t>(vertices) * 6);
        for (int i = 0; i < vertices; ++i) {
            interleaved.insert(interleaved.end(), s.Positions() + 3 * i, s.Positions() + 3 * i + 3);
            interleaved.insert(interleaved.end(), s.Normals() + 3 * i, s.Normals() + 3 * i + 3);
        }
        triangles_ = s.TriangleCount();
        QOpenGLFunctions* f = context_.functions();
        f->glGenBuffers(2, buffers_);
        f->glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        f->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
                        interleaved.data(), GL_STATIC_DRAW);
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        f->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles_ * 3 * sizeof(int32_t)),
                        s.Triangles(), GL_STATIC_DRAW);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
        glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_NORMALIZE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        const GLfloat magenta[4] = {1, 0, 1, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, magenta);
        glViewport(0, 0, kPaneWidth, kPaneHeight);
        glMatrixMode(GL_PROJECTION);
        gluPerspective(10, double(kPaneWidth) / kPaneHeight, 45, 55);
        glMatrixMode(GL_MODELVIEW);
    }
    bool Ok() const { return ok_; }

    double Rate(int milliseconds)
    {
        int64_t frames = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(milliseconds)) {
            context_.makeCurrent(&window_);
            glClearColor(1, 1, 1, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glLoadIdentity();
            gluLookAt(50, 0, 0, 0, 0, 0, 0, 0, 1);
            glRotated(static_cast<double>(frames), 0, 0, 1);
            glDrawElements(GL_TRIANGLES, triangles_ * 3, GL_UNSIGNED_INT, nullptr);
            context_.swapBuffers(&window_);
            ++frames;
        }
        QCoreApplication::processEvents();
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        return static_cast<double>(frames) / seconds.count();
    }

private:
    QWindow window_;
    QOpenGLContext context_;
    GLuint buffers_[2] = {};
    int32_t triangles_ = 0;
    bool ok_ = false;
};

void BM_SpinningSurface(benchmark::State& state)
{
    MainWindowDriver& window = Window();
    DocState* doc = window.Doc();
    A3DGraphView* view = nullptr;
    AGridSurface* surface = doc ? Surface(doc, view) : nullptr;
    if (!surface || !surface->IsComplete() || !doc->Graphs->IsSpinning()) {
        state.SkipWithError("the window did not spin z=sin(xy)");
        return;
    }
    if (view->context->GetMode() != RenderModeGLWindow) {
        state.SkipWithError("the view does not draw through OpenGL");
        return;
    }
    PlainLoop plain(*surface, GetGLWindowSamples());
    if (!plain.Ok()) {
        state.SkipWithError("no OpenGL context for the plain loop");
        return;
    }
    double meter = 0, paced = 0, reference = 0;
    for (auto _ : state) {
        reference = plain.Rate(2000);
        FrameRateMeterSwitch = 1;
        meter = ProgramRate(2000);
        FrameRateMeterSwitch = 0;
        paced = ProgramRate(2000);
    }
    const QSize pane = window.GraphWindow()->size();
    state.counters["meter_fps"] = meter;
    state.counters["paced_fps"] = paced;
    state.counters["plain_fps"] = reference;
    state.counters["ratio"] = meter / reference;
    state.counters["samples"] = GetGLWindowSamples();
    state.counters["grid"] = surface->GridSize();
    state.counters["pane_w"] = pane.width();
    state.counters["pane_h"] = pane.height();
    state.SetLabel(GetGLRendererName());
}

}  // namespace

BENCHMARK(BM_SpinningSurface)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
