#pragma once
// A themed experience wraps the page it re-skins in a scope of its theme. Shared widgets below ask
// the nearest scope through the static queries, which answer the plain look when no scope is above,
// and keep in step with it through ExperienceScopeWatcher.
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

enum class WizardHouse { Gryffindor, Hufflepuff, Slytherin };
enum class RickMortyWorld { Froopyland, Microverse };

class BoolNotifier;

// The widget a lookup goes on to from `widget`: its parent, or for a page shown through a graphics
// proxy (which makes it a window of its own), the view that shows it.
QWidget *enclosingWidget(const QWidget *widget);

// The common part of every scope: a plain container whose one content widget fills it.
class ExperienceScope : public QWidget {
    Q_OBJECT
public:
    // While one lives, the scope's settings change without notifying; at its end the scope notifies
    // once if any did, so a phase that flips several settings restyles the page once.
    class NotifyOnce {
    public:
        explicit NotifyOnce(ExperienceScope *scope);
        ~NotifyOnce();
        NotifyOnce(const NotifyOnce &) = delete;
        NotifyOnce &operator=(const NotifyOnce &) = delete;

    private:
        QPointer<ExperienceScope> m_scope;
    };

    // Takes ownership; a previous content widget is deleted.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // The scopes above `context` (not `context` itself), nearest first.
    static QList<ExperienceScope *> scopesAbove(const QWidget *context);

    // Where the experience's chrome stands over the page, in the content's coordinates: what the
    // page shows keeps its titles clear of these boxes.
    const QList<QRect> &chromeRects() const { return m_chromeRects; }
    void setChromeRects(const QList<QRect> &rects);

Q_SIGNALS:
    // Emitted only when a value that the queries answer actually changes.
    void changed();
    // The chrome's boxes changed; apart from `changed`, as only layouts follow them.
    void chromeChanged();

protected:
    explicit ExperienceScope(QWidget *parent);

    template<typename Scope>
    static const Scope *nearest(const QWidget *context)
    {
        for (const QWidget *w = context ? enclosingWidget(context) : nullptr; w; w = enclosingWidget(w)) {
            if (auto *scope = qobject_cast<const Scope *>(w))
                return scope;
        }
        return nullptr;
    }

    template<typename T>
    void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        if (m_holding > 0)
            m_held = true;
        else
            Q_EMIT changed();
    }

private:
    int m_holding = 0;
    bool m_held = false;
    QPointer<QWidget> m_content;
    QList<QRect> m_chromeRects;
};

// `box` (in `widget`'s coordinates) moved down, by as little as it takes, until it keeps `gap` clear
// of the chrome of the nearest scope above `widget`, as the page stands unscrolled.
QRect clearOfExperienceChrome(const QWidget *widget, QRect box, int gap = 8);

// The experience's toggle: start it, or leave it. Never compared: renewing it notifies nobody.
using ExperienceToggle = std::function<void()>;

class BreakingBadScope : public ExperienceScope {
    Q_OBJECT
public:
    explicit BreakingBadScope(QWidget *parent = nullptr);

    // The experience's own active flag, followed for as long as it lives: a change notifies.
    void setActiveFlag(BoolNotifier *active);
    bool active() const;
    bool themed() const { return m_themed; }
    void setThemed(bool themed) { assign(m_themed, themed); }
    bool downloadsSelected() const { return m_downloadsSelected; }
    void setDownloadsSelected(bool selected) { assign(m_downloadsSelected, selected); }
    bool motionEnabled() const { return m_motionEnabled; }
    void setMotionEnabled(bool enabled) { assign(m_motionEnabled, enabled); }
    bool showDiscoveryPulse() const { return m_showDiscoveryPulse; }
    void setShowDiscoveryPulse(bool show) { assign(m_showDiscoveryPulse, show); }
    bool exiting() const { return m_exiting; }
    void setExiting(bool exiting) { assign(m_exiting, exiting); }

    static bool isThemed(const QWidget *context);

    ExperienceToggle onToggle;
    // The experience button's focus target; never compared.
    QPointer<QWidget> focusNode;
    // The experience's report of whether the download tab is now the selected one. Never compared:
    // renewing it notifies nobody.
    std::function<void(bool selected)> onSelectDownloads;

    // The nearest scope of this theme above `context`, or null.
    static BreakingBadScope *maybeOf(const QWidget *context) { return const_cast<BreakingBadScope *>(nearest<BreakingBadScope>(context)); }

private:
    QPointer<BoolNotifier> m_active;
    QMetaObject::Connection m_activeConnection;
    bool m_themed = false;
    bool m_downloadsSelected = false;
    bool m_motionEnabled = true;
    bool m_showDiscoveryPulse = false;
    bool m_exiting = false;
};

class HarryPotterScope : public ExperienceScope {
    Q_OBJECT
public:
    explicit HarryPotterScope(QWidget *parent = nullptr);
    bool active() const { return m_active; }
    void setActive(bool active) { assign(m_active, active); }
    bool motionEnabled() const { return m_motionEnabled; }
    void setMotionEnabled(bool enabled) { assign(m_motionEnabled, enabled); }
    std::optional<WizardHouse> house() const { return m_house; }
    void setHouse(std::optional<WizardHouse> house) { assign(m_house, house); }

    static bool isActive(const QWidget *context);
    // Gryffindor when no scope is above or none has been chosen.
    static WizardHouse houseOf(const QWidget *context);

    ExperienceToggle onToggle;
    // Asks the experience for another house; it takes it only while active and when it differs.
    // Never compared: renewing it notifies nobody.
    std::function<void(WizardHouse house)> onSelectHouse;

    // The nearest scope of this theme above `context`, or null.
    static HarryPotterScope *maybeOf(const QWidget *context) { return const_cast<HarryPotterScope *>(nearest<HarryPotterScope>(context)); }

private:
    bool m_active = false;
    bool m_motionEnabled = true;
    std::optional<WizardHouse> m_house;
};

class StrangerThingsScope : public ExperienceScope {
    Q_OBJECT
public:
    explicit StrangerThingsScope(QWidget *parent = nullptr);
    // The experience runs (any phase but idle).
    bool active() const { return m_active; }
    void setActive(bool active) { assign(m_active, active); }
    // The page is shown upside down.
    bool opened() const { return m_opened; }
    void setOpened(bool opened) { assign(m_opened, opened); }

    static bool isOpened(const QWidget *context);

    ExperienceToggle onToggle;

    // The nearest scope of this theme above `context`, or null.
    static StrangerThingsScope *maybeOf(const QWidget *context) { return const_cast<StrangerThingsScope *>(nearest<StrangerThingsScope>(context)); }

private:
    bool m_active = false;
    bool m_opened = false;
};

class HouseDragonScope : public ExperienceScope {
    Q_OBJECT
public:
    explicit HouseDragonScope(QWidget *parent = nullptr);
    // Forged or cooling.
    bool themed() const { return m_themed; }
    void setThemed(bool themed) { assign(m_themed, themed); }
    // Hatching or cooling.
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { assign(m_busy, busy); }

    static bool isThemed(const QWidget *context);

    ExperienceToggle onToggle;

    // The nearest scope of this theme above `context`, or null.
    static HouseDragonScope *maybeOf(const QWidget *context) { return const_cast<HouseDragonScope *>(nearest<HouseDragonScope>(context)); }

private:
    bool m_themed = false;
    bool m_busy = false;
};

// The flags of the two themes whose phases run idle, opening or transiting, themed and exiting.
class PhasedScope : public ExperienceScope {
    Q_OBJECT
public:
    bool active() const { return m_active; }
    void setActive(bool active) { assign(m_active, active); }
    bool themed() const { return m_themed; }
    void setThemed(bool themed) { assign(m_themed, themed); }
    bool transitioning() const { return m_transitioning; }
    void setTransitioning(bool transitioning) { assign(m_transitioning, transitioning); }

    ExperienceToggle onToggle;

protected:
    using ExperienceScope::ExperienceScope;

private:
    bool m_active = false;
    bool m_themed = false;
    bool m_transitioning = false;
};

class InterstellarScope : public PhasedScope {
    Q_OBJECT
public:
    explicit InterstellarScope(QWidget *parent = nullptr);

    static bool isThemed(const QWidget *context);

    // The nearest scope of this theme above `context`, or null.
    static InterstellarScope *maybeOf(const QWidget *context) { return const_cast<InterstellarScope *>(nearest<InterstellarScope>(context)); }
};

class MoneyHeistScope : public PhasedScope {
    Q_OBJECT
public:
    explicit MoneyHeistScope(QWidget *parent = nullptr);

    static bool isThemed(const QWidget *context);

    // The nearest scope of this theme above `context`, or null.
    static MoneyHeistScope *maybeOf(const QWidget *context) { return const_cast<MoneyHeistScope *>(nearest<MoneyHeistScope>(context)); }
};

// Shared by the Rick and Morty experience's overlays, world events and the page's artifact slots.
class RickMortyArtifactController;

class RickMortyScope : public ExperienceScope {
    Q_OBJECT
public:
    explicit RickMortyScope(QWidget *parent = nullptr);
    bool active() const { return m_active; }
    void setActive(bool active) { assign(m_active, active); }
    // Whether a world's look is applied; the world itself may be chosen before or after.
    bool themed() const { return m_themed; }
    void setThemed(bool themed) { assign(m_themed, themed); }
    // Firing, entering or exiting.
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { assign(m_busy, busy); }
    std::optional<RickMortyWorld> world() const { return m_world; }
    void setWorld(std::optional<RickMortyWorld> world) { assign(m_world, world); }
    RickMortyArtifactController *artifacts() const { return m_artifacts; }
    void setArtifacts(RickMortyArtifactController *artifacts) { assign(m_artifacts, artifacts); }

    static bool isThemed(const QWidget *context);
    static std::optional<RickMortyWorld> worldOf(const QWidget *context);

    ExperienceToggle onToggle;

    // The nearest scope of this theme above `context`, or null.
    static RickMortyScope *maybeOf(const QWidget *context) { return const_cast<RickMortyScope *>(nearest<RickMortyScope>(context)); }

private:
    bool m_active = false;
    bool m_themed = false;
    bool m_busy = false;
    std::optional<RickMortyWorld> m_world;
    RickMortyArtifactController *m_artifacts = nullptr;
};

class SiloScope : public ExperienceScope {
    Q_OBJECT
public:
    explicit SiloScope(QWidget *parent = nullptr);
    // From entering the observation view until the hatch exit ends.
    bool active() const { return m_active; }
    void setActive(bool active) { assign(m_active, active); }

    static bool isActive(const QWidget *context);

    ExperienceToggle onToggle;

    // The nearest scope of this theme above `context`, or null.
    static SiloScope *maybeOf(const QWidget *context) { return const_cast<SiloScope *>(nearest<SiloScope>(context)); }

private:
    bool m_active = false;
};

// Calls `onChange` whenever what the queries answer for `widget` may have changed: a scope above it
// changed, or the widget came to have other scopes above it (it was reparented, or a subtree built
// apart was attached and shown). Owned by the widget.
class ExperienceScopeWatcher : public QObject {
    Q_OBJECT
public:
    // `signal` of each scope above is followed: `changed` (their looks), or `chromeChanged`.
    ExperienceScopeWatcher(QWidget *widget, std::function<void()> onChange,
                           void (ExperienceScope::*signal)() = &ExperienceScope::changed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relookup();

    QWidget *m_widget;
    std::function<void()> m_onChange;
    void (ExperienceScope::*m_signal)();
    QList<QPointer<ExperienceScope>> m_scopes;
    QList<QMetaObject::Connection> m_connections;
};
