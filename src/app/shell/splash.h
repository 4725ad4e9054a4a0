#pragma once
// The animated splash of the start-up gate: four pieces of a cinema sprite sheet fly in with the
// brand and a progress bar, the scene idles until the work is done, then everything flies off and
// fades, and only then is the gate told that the splash may go.
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>

class QVariantAnimation;

struct SplashTimings {
    std::chrono::milliseconds entrance{2600};
    std::chrono::milliseconds idle{3600};   // one cycle of the idle loop
    std::chrono::milliseconds exit{820};
};

// The scene as a function of the three controller values: e (entrance), i (idle) and x (exit).
namespace SplashScene {
inline constexpr double kSceneWidth = 350;
inline constexpr double kSceneHeight = 355;
inline constexpr double kProgressWidth = 126;

struct Piece {
    enum Corner { TopLeft, TopRight, BottomLeft, BottomRight } corner;
    QRectF box;               // in the scene's box, before any motion
    double entranceStart, entranceEnd;
    QPointF startOffset;
    QPointF floatAmplitude;
    double wobble;            // radians
    QPointF flyOut;
};
const std::array<Piece, 4> &pieces();

struct Particle {
    double fx, fy, diameter, phase;
};
const std::array<Particle, 6> &particles();

struct PieceState {
    double scale;
    double rotation;   // radians, about the piece's centre
    QPointF offset;
    double opacity;
};
PieceState pieceState(const Piece &piece, double e, double i, double x, bool reducedMotion);

double textProgress(double e);                 // t: entrance through 0.32..0.56, eased out
double textOpacity(double e, double x);        // title, tagline and progress bar
double titleOffset(double e, double x);        // downward, px
double progressFraction(double e);             // of the track, filled from the reading start
double particleOpacity(const Particle &particle, double i, double x, bool reducedMotion);
} // namespace SplashScene

class FastStartupFrame : public QWidget {
    Q_OBJECT
public:
    // `onExitComplete` runs once the exit has ended, and only while the splash exists.
    FastStartupFrame(bool ready, std::function<void()> onExitComplete, QWidget *parent = nullptr,
                     SplashTimings timings = {});
    ~FastStartupFrame() override;

    // The gate rebuilds the splash with ready true once the start-up work has finished.
    void setReady(bool ready);
    bool isReady() const { return m_ready; }

    // The platform's wish for less motion; a change sets the controllers up again.
    void setReducedMotion(bool reduced);
    bool reducedMotion() const { return m_reducedMotion; }

    // Controller values, and the values the scene is drawn with (reduced motion overrides them).
    double entranceValue() const;
    double idleValue() const;
    double exitValue() const;
    struct DrawnValues {
        double e, i, x;
    };
    DrawnValues drawnValues() const;
    bool isEntranceRunning() const;
    bool isIdleRunning() const;
    bool isExitRunning() const;
    bool hasDrawnFirstFrame() const { return m_firstFrameDrawn; }
    // When the first paint ended; only meaningful once it has.
    std::chrono::steady_clock::time_point firstFrameTime() const { return m_firstFrameTime; }

Q_SIGNALS:
    // After the first paint: the splash is on screen.
    void firstFrameDrawn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setUpControllers();
    void startIdle();
    void finishExit();
    void paintBackground(QPainter &painter);
    void paintScene(QPainter &painter, const DrawnValues &v, const QPointF &origin);

    bool m_ready;
    bool m_reducedMotion;
    bool m_firstFrameDrawn = false;
    std::chrono::steady_clock::time_point m_firstFrameTime;
    bool m_exitAfterNextFrame = false;
    std::function<void()> m_onExitComplete;
    SplashTimings m_timings;
    QVariantAnimation *m_entrance;
    QVariantAnimation *m_idle;
    QVariantAnimation *m_exit;
    QPixmap m_background;
    QImage m_sheet;
    std::array<QPixmap, 4> m_pieces;   // the sheet's quadrants at their sides, for m_piecesRatio
    qreal m_piecesRatio = 0;
};
