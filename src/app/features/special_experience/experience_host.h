#pragma once
// The frame every experience widget shares: its scope above the page, the animated theme, the pop
// guard, the focus node and Escape, reduced motion, the lifecycle and the stage of the page and the
// theme's layers. A theme derives from ExperienceHost, gives its frame values and fills the hooks.
#include "features/special_experience/experience_phases.h"
#include "features/special_experience/open_experience.h"
#include "platform/app_lifecycle.h"
#include "shared/app_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>

class AnimatedTheme;
class QKeyEvent;
class StageChromeLayer;
class QStackedLayout;
class ScrollOffsetFeed;

struct ExperienceFrameValues {
    struct ThemeBlend {
        std::chrono::milliseconds duration;
        QEasingCurve curve;
    };
    enum class Focus { NoAutofocus, Autofocus, AutofocusWhileActive, NeverFocused };
    enum EscapeVia { FocusHandler = 1, AppWideHandler = 2 };

    ExperienceKind kind;
    std::optional<ThemeBlend> theme;     // none: the application's theme stays
    QString stageKey;                    // empty: the stage bears no key
    Focus focus = Focus::NoAutofocus;
    int escapeVia = AppWideHandler;
    std::chrono::milliseconds ambientPeriod{0};
};

// The frame values of each theme, in trigger order.
const ExperienceFrameValues &experienceFrameValues(ExperienceKind kind);

class ExperienceHost : public QWidget {
    Q_OBJECT
public:
    // `scope` and `child` are taken over; the scope holds the stage, which holds the page.
    ExperienceHost(const ExperienceFrameValues &values, const QString &key, QWidget *child, ExperienceScope *scope,
                   QWidget *parent = nullptr);
    ~ExperienceHost() override;

    const ExperienceFrameValues &values() const { return m_values; }
    QString key() const { return m_key; }
    QWidget *child() const { return m_child; }
    ExperienceScope *scope() const { return m_scope; }
    QWidget *stage() const { return m_stage; }
    QWidget *focusNode() const { return m_focus; }
    AnimatedTheme *theme() const { return m_theme; }
    // The page's scroll offset, when the page reports one.
    ScrollOffsetFeed *pageScroll() const;

    // The platform's wish, accessible navigation, or the page covered by another route.
    bool reduceMotion() const { return m_reduceMotion; }
    bool isCoveredByRoute() const { return m_covered; }

    // A layer above the page and the layers added before it. A decorative layer lets the pointer
    // through to what lies below; with `below` it goes right under that layer instead of on top. The
    // chrome of a StageChromeLayer is told to the page through the
    // scope for as long as the layer is shown.
    void addLayer(QWidget *layer, bool decorative, QWidget *below = nullptr);
    // A layer (or a piece that holds layers) that leaves: a widget hides now and goes once the event
    // that may have ended it has returned; anything else goes at once.
    void dropLayer(QObject *layer);

    // Whether the window's pointer goes through this experience now: asked for, with the stage
    // shown and no other route over the page.
    bool isRoutingPointer() const { return m_routing; }
    // The cursor over the stage while the pointer is routed here; none leaves each widget its own.
    // Taken back the moment the routing ends, and shown again when it resumes.
    void setStageCursor(std::optional<Qt::CursorShape> shape);

    // Idle (or inactive): the route may pop and Escape passes on.
    virtual bool isIdle() const = 0;

Q_SIGNALS:
    void reduceMotionChanged(bool reduce);

protected:
    // The theme's way out (its exit, or its toggle), run by a refused pop and by Escape while active.
    virtual void runWayOut() = 0;
    // What the animated theme moves to while the theme is applied.
    virtual AppTheme appliedTheme() const { return AppTheme::plain(); }
    virtual bool isThemeApplied() const { return false; }
    virtual void onReduceMotionChanged(bool) {}
    virtual void onLifecycleChanged(AppLifecycleState) {}
    // The experience is idle again and the plain theme is back: what the theme holds only for its
    // active phases (pictures of its scene, a rehearsal of its look) goes.
    virtual void onEnded() {}

    // Asks for the window's pointer over the stage, or gives it back: every move, press and release
    // over the stage then reaches routePointer, also over widgets that track no mouse. The frame
    // hands it over only while the stage is shown and no other route covers the page.
    void setPointerWanted(bool wanted);
    // A pointer event over the stage while routed here (positions global and on the stage); true
    // swallows it.
    virtual bool routePointer(QEvent::Type, QPointF, QPointF) { return false; }
    // The pointer left the stage, or the routing ended.
    virtual void pointerLeft() {}

    // Moves the animated theme to the applied or the plain theme; call whenever the theme is applied
    // or lifted.
    void syncTheme();
    // Refreshes what depends on the phase: the focus policy, then the theme.
    void syncPhase();

    // The phase step: stores `next` in `phase`, sets the scope's flags from their table and the
    // theme's target before the scope notifies, lets the stage's layers follow (`syncLayers`), then
    // syncPhase. Answers whether the phase changed.
    template<typename Phase, typename Scope>
    bool stepPhase(Phase &phase, Phase next, Scope *scope, std::initializer_list<PhaseFlag<Scope, Phase>> flags,
                   const std::function<void()> &syncLayers);
    // Layers out of their phases go (dropLayer); layers of the phase that are missing come, each
    // below the table's later layers that are there already.
    template<typename Phase>
    void syncPhaseLayers(Phase phase, std::initializer_list<PhaseLayer<Phase>> layers);

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool handleEscape(const QKeyEvent &press);
    bool hasFocusInRegion() const;
    void updateReduceMotion();
    void watchNavigator();
    void updateRouting();
    void publishChrome();
    void showCursor();
    bool routeWindowPointer(QEvent *event);
    void noteEnded();

    ExperienceFrameValues m_values;
    QString m_key;
    QPointer<QWidget> m_child;
    ExperienceScope *m_scope;
    QWidget *m_stage;
    QStackedLayout *m_stack;
    QWidget *m_focus;
    AnimatedTheme *m_theme = nullptr;
    int m_keyHandler = 0;
    bool m_reduceMotion = false;
    bool m_covered = false;
    bool m_pointerWanted = false;
    bool m_routing = false;
    bool m_pointerInside = false;
    bool m_ended = true;
    std::optional<Qt::CursorShape> m_cursorWanted;
    std::optional<Qt::CursorShape> m_cursorShown;
    QList<QPointer<StageChromeLayer>> m_chromeLayers;
    QMetaObject::Connection m_navigatorConnection;
};

template<typename Phase, typename Scope>
bool ExperienceHost::stepPhase(Phase &phase, Phase next, Scope *scope, std::initializer_list<PhaseFlag<Scope, Phase>> flags,
                               const std::function<void()> &syncLayers)
{
    const bool changed = next != phase;
    phase = next;
    {
        ExperienceScope::NotifyOnce once(scope);
        for (const PhaseFlag<Scope, Phase> &flag : flags)
            (scope->*flag.set)(flag.phases.contains(next));
        // The theme's target first: what restyles on the scope's change finds the theme's roles.
        syncTheme();
    }
    if (syncLayers)
        syncLayers();
    syncPhase();
    return changed;
}

template<typename Phase>
void ExperienceHost::syncPhaseLayers(Phase phase, std::initializer_list<PhaseLayer<Phase>> layers)
{
    const auto present = [phase](const PhaseLayer<Phase> &layer) { return layer.phases.contains(phase) && (!layer.also || layer.also()); };
    for (const PhaseLayer<Phase> &layer : layers) {
        if (QObject *shown = layer.get(); shown && !present(layer)) {
            layer.set(nullptr);
            dropLayer(shown);
        }
    }
    for (auto row = layers.begin(); row != layers.end(); ++row) {
        if (!present(*row) || row->get())
            continue;
        QObject *made = row->make();
        row->set(made);
        auto *widget = qobject_cast<QWidget *>(made);
        if (!widget)
            continue;
        QWidget *above = nullptr;
        for (auto later = row + 1; later != layers.end() && !above; ++later)
            above = qobject_cast<QWidget *>(later->get());
        addLayer(widget, row->input == PhaseLayer<Phase>::Input::PassesThrough, above);
    }
}

// Calls `release` whenever an experience of `kind` ends (none: of any kind), for a cache of pictures
// that a themed page keeps process-wide (by size, by look, by title): who leaves the experience
// expects its memory back, and the next entry makes them again ahead of its landing.
void releaseKeptPicturesWhenEnded(std::optional<ExperienceKind> kind, std::function<void()> release);

// Makes a theme's experience around a page; themes register theirs at start.
using ExperienceFactory = std::function<ExperienceHost *(const QString &key, QWidget *child)>;

// Registers `factory` for `kind` while the registration lives; a later one hides an earlier one
// until it is gone.
class ExperienceRegistration {
public:
    ExperienceRegistration(ExperienceKind kind, ExperienceFactory factory);
    ~ExperienceRegistration();
    ExperienceRegistration(const ExperienceRegistration &) = delete;
    ExperienceRegistration &operator=(const ExperienceRegistration &) = delete;

private:
    ExperienceKind m_kind;
    int m_id;
};

// The latest registered experience of `kind` around `child`, or null when none is registered.
ExperienceHost *createRegisteredExperience(ExperienceKind kind, const QString &key, QWidget *child);
