#pragma once
// The lab panel while the puzzle is open: a header with the way out, the countdown badge, the flask
// that takes the drops, the instruction, the three drop cards, the status line and, once the attempt
// is over, a replay. It shows what the lab hands it and reports what the user does.
#include "features/special_experience/breaking_bad/breaking_bad_puzzle.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVariantAnimation;

// How a dragged drop travels from its card to the flask.
inline constexpr char kLabDropMimeType[] = "application/x-corvane-lab-drop";

struct LabConsoleState {
    int step = 0;               // drops accepted so far
    int secondsLeft = 0;        // 0: the time is up
    int wrongDrops = 0;
    bool wrongOrder = false;    // the last drop was wrong
    bool finished = false;      // solved, or the time is up
    bool motionEnabled = true;
    bool reduceMotion = false;  // no time limit
};

class LabConsole : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(LabDrop)> onDrop;
        std::function<void()> onClose;
        std::function<void()> onRestart;
    };
    // `textScale`: how much larger than its size the user wants text; 1.5 and more leave out the
    // header's tile, and a narrow panel then stacks its drop cards.
    LabConsole(Actions actions, qreal textScale, QWidget *parent = nullptr);

    void setState(const LabConsoleState &state);
    const LabConsoleState &state() const { return m_state; }
    qreal shownFill() const { return m_fill; }
    // After a replay the first card takes the focus again.
    void focusFirstDrop();

    // The height the console wants at `width`; its body scrolls when it gets less.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void neededHeightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void animateFill(int step);

    Actions m_actions;
    qreal m_textScale;
    LabConsoleState m_state;
    QVariantAnimation *m_fillAnimation;
    qreal m_fill = 0;
    bool m_focusedOnce = false;
    bool m_stateShown = false;

    QWidget *m_header;
    QLabel *m_badge;
    QWidget *m_flask;
    QWidget *m_bubbles;
    QWidget *m_cards;
    QScrollArea *m_body;
    QLabel *m_status;
    QAbstractButton *m_replay;
    QWidget *m_replayRow;
    QAbstractButton *m_drops[3];
    QPoint m_pressAt;
    bool m_dragging = false;
    bool m_hoverDrop = false;
};
