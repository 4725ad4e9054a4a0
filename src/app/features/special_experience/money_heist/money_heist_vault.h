/*
 * Declares the widgets of the vault screen and the plain structs that pass between them and their
 * owner. Code and opening state come in through setters such as setCode and setOpening, and user
 * actions go out through the callbacks in MoneyVaultActions. The overlay gathers the door,
 * briefing, control panel and opening status, and takes its two animations from outside. Ring
 * values are therefore not changed here: a callback asks for a change, and a later setCode shows
 * the result.
 */
#pragma once
// The vault overlay of the Money Heist experience, full screen and opaque while the rings are turned
// and the door opens: the chamber, the route, the door, the professor's briefing and the controls.
// Every value and action comes from the experience; the overlay holds none of its own.
#include "features/special_experience/money_heist/money_heist_painters.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// Used only through pointers below, so a forward declaration is enough; a source file that calls
// their members needs the full headers.
class ElidedLabel;
class QScrollArea;
class QVariantAnimation;

// The part of `t` after `start`, rescaled to 0..1.
double moneyInterval(double t, double start);

// Where the door and the briefing stand in a vault area.
struct MoneyVaultLayout {
    bool wide = false;
    qreal door = 0;
    QRectF doorBox;
    // Empty when the layout gives the briefing no place. Test it before reading, since
    // dereferencing an empty optional is undefined behaviour.
    std::optional<QRectF> briefing;
};
MoneyVaultLayout moneyVaultLayout(const QRectF &area);

// Each callback may be left unset, and calling an empty std::function throws
// std::bad_function_call, so fill in all four or test before the call.
struct MoneyVaultActions {
    std::function<void(int index)> selectRing;
    std::function<void(int index, int delta)> adjustRing;
    std::function<void()> tryOpen;
    std::function<void()> exit;
};

// The code the overlay shows.
struct MoneyVaultCode {
    MoneyCode values{0, 0, 0};
    MoneyCode plan{0, 0, 0};
    int selected = 0;
    QList<int> wrong;
    // Compares the whole code with the plan and reads neither `wrong` nor `selected`. A
    // default-constructed code already counts as aligned, because {0, 0, 0} equals {0, 0, 0};
    // turning one value to 1 makes it false.
    bool aligned() const { return values == plan; }
};

class MoneyVaultDoor : public QWidget {
    Q_OBJECT
public:
    explicit MoneyVaultDoor(QWidget *parent = nullptr);
    void setCode(const MoneyVaultCode &code);
    void setOpening(double progress);
    // The reference points into this widget, so it must not be kept after the door is destroyed.
    const MoneyVaultDoorPainter &painter() const { return m_painter; }
    double opacity() const;
    // How many times the rings were drawn anew.
    int renders() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MoneyVaultDoorPainter m_painter;
    QPixmap m_cache;
    double m_progress = 0;
    int m_renders = 0;
};

class ProfessorBriefing : public QWidget {
    Q_OBJECT
public:
    explicit ProfessorBriefing(QWidget *parent = nullptr);
    void setState(bool aligned, bool flagged);
    QString message() const;
    QColor bubbleBorder() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_aligned = false;
    bool m_flagged = false;
    QImage m_mask;
};

class MoneyMissionLabel : public QWidget {
    Q_OBJECT
public:
    explicit MoneyMissionLabel(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class CodeRingControl : public QWidget {
    Q_OBJECT
public:
    // The callbacks carry no arguments, unlike selectRing and adjustRing, so the ring's index and
    // the direction of the step must already be bound into them by whoever builds the control.
    CodeRingControl(int index, std::function<void()> select, std::function<void()> previous, std::function<void()> next,
                    QWidget *parent = nullptr);
    void setState(int value, bool selected, bool wrong, bool reduceMotion);
    int value() const { return m_value; }
    bool isSelected() const { return m_selected; }
    QColor accent() const;
    // The 190 by 64 box with room round it where a wrong ring's glow fades out.
    static constexpr int kGlowRoom = 6;
    // Room is added on both sides: 190 + 2 * 6 = 202 wide and 64 + 2 * 6 = 76 high. Anything
    // lining up the visible boxes must allow for the 6 pixel margin.
    QSize sizeHint() const override { return {190 + 2 * kGlowRoom, 64 + 2 * kGlowRoom}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    int m_value = 0;
    bool m_selected = false;
    bool m_wrong = false;
    // The look a blend starts from. The state fields hold just the latest state, so the colour and
    // width being left have to be stored apart.
    QColor m_fromAccent;
    qreal m_fromWidth = 1;
    QVariantAnimation *m_blend;
    QAbstractButton *m_centre;
    QPixmap m_glow;
};

class VaultControlPanel : public QWidget {
    Q_OBJECT
public:
    VaultControlPanel(const MoneyVaultActions &actions, QWidget *parent = nullptr);
    void setCode(const MoneyVaultCode &code, bool reduceMotion);
    QString statusText() const;
    QColor statusColor() const;
    QString planText() const { return m_planText; }
    // The index goes straight into m_rings without a check, so it must be 0, 1 or 2.
    CodeRingControl *ring(int index) const { return m_rings[index]; }
    QAbstractButton *openButton() const { return m_open; }
    // The panel's height at `width`, at most 330.
    int heightAt(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ElidedLabel *m_status;
    QWidget *m_chip;
    QString m_planText;
    CodeRingControl *m_rings[3];
    QAbstractButton *m_open;
    QWidget *m_content;
    QScrollArea *m_scroll;
};

class VaultOpeningStatus : public QWidget {
    Q_OBJECT
public:
    explicit VaultOpeningStatus(QWidget *parent = nullptr);
    void setProgress(double progress);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_progress = 0;
};

class MoneyHeistVaultOverlay : public QWidget {
    Q_OBJECT
public:
    MoneyHeistVaultOverlay(QVariantAnimation *open, QVariantAnimation *ambient, const MoneyVaultActions &actions,
                           QWidget *parent = nullptr);

    void setCode(const MoneyVaultCode &code);
    // Takes a flag, whereas the door's method of the same name takes a progress value.
    void setOpening(bool opening);
    void setReduceMotion(bool reduce);

    MoneyVaultDoor *door() const { return m_door; }
    ProfessorBriefing *briefing() const { return m_briefing; }
    VaultControlPanel *controls() const { return m_panel; }
    VaultOpeningStatus *openingStatus() const { return m_status; }
    QAbstractButton *closeButton() const { return m_close; }
    double openProgress() const;
    double flashOpacity() const;
    double backgroundScale() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void tick();
    void ambientTick();

    // Plain pointers do not turn null when their target is deleted, so both animations must live
    // for as long as the overlay uses them.
    QVariantAnimation *m_openAnimation;
    QVariantAnimation *m_ambient;
    // Held by value, so a change in the experience shows up only after another setCode.
    MoneyVaultCode m_code;
    bool m_opening = false;
    bool m_reduceMotion = false;
    // Starts at -1, outside the 0 to 255 range of a real alpha, so it cannot be taken for one.
    int m_routeAlpha = -1;
    QImage m_chamber;
    QPixmap m_background;
    MoneyMissionLabel *m_label;
    QAbstractButton *m_close;
    MoneyVaultDoor *m_door;
    ProfessorBriefing *m_briefing;
    VaultControlPanel *m_panel;
    VaultOpeningStatus *m_status;
    QWidget *m_flash;
    QRectF m_doorBase;
};
