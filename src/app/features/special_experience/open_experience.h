#pragma once
// What the rest of the application sees of the special experiences: the triggers that decide whether
// a title gets one, the experience widgets that wrap its page, their toggle buttons, the scroll
// controller of the upside-down page and the themed skins that detail widgets take while a theme is on.
#include "data/resource.h"
#include "shared/experience_scopes.h"
#include "shared/icons.h"
#include "shared/themed_look.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractScrollArea;
class QPainter;

// Triggers: pure functions of a title's slug, title and type (and, for Harry Potter, its collections).
bool hasBreakingBadExperience(const QString &slug, const QString &title, const QString &postType);
bool hasHarryPotterPostExperience(const QList<Resource> &collections, const QString &slug, const QString &title);
bool hasHarryPotterCollectionExperience(const QString &slug, const QString &title);
bool hasStrangerThingsExperience(const QString &slug, const QString &title, const QString &postType);
bool hasHouseOfDragonExperience(const QString &slug, const QString &title, const QString &postType);
bool hasSiloExperience(const QString &slug, const QString &title, const QString &postType);
bool hasInterstellarExperience(const QString &slug, const QString &title, const QString &postType);
bool hasMoneyHeistExperience(const QString &slug, const QString &title, const QString &postType);
bool hasRickAndMortyExperience(const QString &slug, const QString &title, const QString &postType);

// The Harry Potter display form of a title, drawn in the house font.
QString wizardDisplayTitle(const QString &title);

// The periodic-table element the Breaking Bad look gives a section label or tab.
struct LabElement {
    QString symbol;
    QString number;
    friend bool operator==(const LabElement &, const LabElement &) = default;
};
LabElement labSectionElement(const QString &label);

// In trigger order.
enum class ExperienceKind { BreakingBad, HarryPotter, StrangerThings, HouseOfDragon, Silo, Interstellar, MoneyHeist, RickAndMorty };
inline constexpr ExperienceKind kExperienceKinds[] = {
    ExperienceKind::BreakingBad, ExperienceKind::HarryPotter, ExperienceKind::StrangerThings, ExperienceKind::HouseOfDragon,
    ExperienceKind::Silo,        ExperienceKind::Interstellar, ExperienceKind::MoneyHeist,    ExperienceKind::RickAndMorty,
};

// The experience of `kind` around `child` (taken over); it starts afresh when built with another key.
// Its object name is the theme's ("silo-experience"), its "experienceKey" property the key.
QWidget *createExperience(ExperienceKind kind, const QString &key, QWidget *child, QWidget *parent = nullptr);
// The child an experience widget wraps, or null for any other widget.
QWidget *experienceChild(const QWidget *experience);

// The toggle button of `kind` ("silo-experience-button"): it takes no room unless its own
// experience wraps the page.
QWidget *createExperienceButton(ExperienceKind kind, QWidget *parent = nullptr);

// The scroll controller of the detail page. While upside down, wheel deltas are negated, so the
// turned page still scrolls the way the wheel is turned; drags, keys and jumps are left alone.
class UpsideDownScrollController : public QObject {
    Q_OBJECT
public:
    explicit UpsideDownScrollController(const QString &debugLabel, QObject *parent = nullptr);

    QString debugLabel() const { return m_debugLabel; }
    bool isUpsideDown() const { return m_upsideDown; }
    // One scroll view at most; a later one replaces it.
    void attach(QAbstractScrollArea *view);
    bool hasPosition() const { return !m_view.isNull(); }
    int offset() const;

    // A change of the flag mirrors the offset within the extents of the attached view, so what was
    // in view stays in view on the turned page. Without a view only the flag is kept.
    void setUpsideDown(bool upsideDown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_debugLabel;
    bool m_upsideDown = false;
    QPointer<QAbstractScrollArea> m_view;
};

// The skins of the detail widgets. Backdrops, slots and poster frames keep what they are given;
// frames, titles and play buttons of a theme are its own pieces.
namespace ThemedPieces {
using ::RickMortyArtifact;

QWidget *labPageBackdrop(QWidget *child);
QWidget *wizardHousePageBackdrop(WizardHouse house, QWidget *child);
QWidget *dragonDetailBackdrop(QWidget *child);
QWidget *interstellarDetailBackdrop(QWidget *child);
QWidget *moneyHeistDetailBackdrop(QWidget *child);
QWidget *rickMortyDetailBackdrop(RickMortyWorld world, QWidget *child);
QWidget *siloDetailBackdrop(QWidget *child);

// Full-size layers of the hero, above its scrim; they never take the pointer.
QWidget *labHeroGlow();
QWidget *dragonHeroFrame();
QWidget *interstellarHeroFrame();
QWidget *moneyHeistHeroFrame();
QWidget *rickMortyHeroFrame(RickMortyWorld world);
QWidget *siloHeroFrame();

QWidget *labBreakingBadTitle(const QString &title, bool compact);
QWidget *wizardHarryPotterTitle(const QString &title, bool compact);
QWidget *dragonHeroTitle(const QString &title, bool compact);
QWidget *interstellarHeroTitle(const QString &title, bool compact);
QWidget *moneyHeistHeroTitle(const QString &title, bool compact);
QWidget *siloHeroTitle(const QString &title, bool compact);

// Frames around the 2:3 poster image (taken over) at `width`.
QWidget *siloPosterConsole(qreal width, QWidget *image);
QWidget *dragonPosterFrame(qreal width, QWidget *image);
QWidget *interstellarPosterFrame(qreal width, QWidget *image);
QWidget *moneyHeistPosterFrame(qreal width, QWidget *image);

// A theme's own play button: no action while busy, else a press runs `play`.
class ThemedPlayButton : public QWidget {
    Q_OBJECT
public:
    virtual void setBusy(bool busy) = 0;
    virtual bool isBusy() const = 0;

protected:
    using QWidget::QWidget;
};
ThemedPlayButton *siloMechanicalPlayButton(bool busy, std::function<void()> play);
ThemedPlayButton *interstellarOrbitalPlayButton(bool busy, std::function<void()> play);
ThemedPlayButton *moneyHeistVaultPlayButton(bool busy, std::function<void()> play);

// Silo's label plate above a panel.
QWidget *siloFilePlate(const QString &text);
// Silo's dial around an icon, drawn into `box` with the icon at `size`.
void paintSiloDialIcon(QPainter &painter, AppIcon icon, const QRectF &box, const QColor &color, qreal size);

// Shows `child` (taken over) as the Rick and Morty experience has it for that artifact: unchanged
// unless a world is applied.
QWidget *rickMortyArtifactSlot(RickMortyArtifact artifact, QWidget *child);
} // namespace ThemedPieces
