/*
 * Runs a colour lab over a detail page, and a themed page once the lab is solved, from a handful
 * of flags: active, completed, exiting, mist shown and downloads tab selected. Calls such as
 * toggle(), complete(), selectDownloads() and layerDone() change the flags first and then reach
 * sync(), which copies them to the scope and the theme; syncOverlays() then builds or drops the
 * lab, blueprint, mist and completion bar to match. While a lab is open, a timer runs
 * prepareStep() to make the solved page's pictures in small pieces. The order matters: flags must
 * be settled before sync(), since it acts on whatever they say.
 */
#include "features/special_experience/breaking_bad/breaking_bad_experience.h"

#include "features/special_experience/breaking_bad/breaking_bad_blueprint.h"
#include "features/special_experience/breaking_bad/breaking_bad_lab.h"
#include "features/special_experience/breaking_bad/breaking_bad_skins.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/special_experience_store.h"
#include "features/special_experience/themed_skin_support.h"
#include "platform/reduced_motion.h"
#include "shared/layout.h"
#include "shared/navigation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QKeyEvent>
#include <QTimer>

#include <utility>

namespace {

// The base class is handed its scope before this class's own members exist, so the scope is made
// and named here rather than in the constructor's body.
BreakingBadScope *newScope()
{
    auto *scope = new BreakingBadScope;
    scope->setObjectName(QStringLiteral("breaking-bad-scope"));
    return scope;
}

// A static object whose constructor hands over the factory for this kind. The factory passes no
// store, so experiences made this way use the process's own.
const ExperienceRegistration kRegistration(ExperienceKind::BreakingBad, [](const QString &key, QWidget *child) {
    return new BreakingBadExperience(key, child);
});

} // namespace

// The downcast of scope() relies on the base returning the very object newScope() made.
BreakingBadExperience::BreakingBadExperience(const QString &key, QWidget *child, SpecialExperienceStore *store,
                                             QWidget *parent)
    : ExperienceHost(experienceFrameValues(ExperienceKind::BreakingBad), key, child, newScope(), parent),
      m_store(store ? store : &specialExperienceStore()),
      m_scope(static_cast<BreakingBadScope *>(scope())),
      m_active(new BoolNotifier(this))
{
    stage()->installEventFilter(this);
    m_preparing = new QTimer(this);
    // A zero interval fires once per pass of the event loop, so waiting input and paint events get
    // their turn between two pieces of work.
    m_preparing->setInterval(0);
    connect(m_preparing, &QTimer::timeout, this, &BreakingBadExperience::prepareStep);

    m_scope->setActiveFlag(m_active);
    m_scope->onToggle = [this] { toggle(); };
    m_scope->onSelectDownloads = [this](bool selected) { selectDownloads(selected); };
    sync();
    prepare();
}

BreakingBadExperience::~BreakingBadExperience()
{
    // The rehearsal is created without a parent, so it has to be deleted by hand. If it is already
    // gone the QPointer is null and the delete does nothing.
    delete m_rehearsal;
}

LabAtmosphere *BreakingBadExperience::atmosphere() const
{
    // m_atmosphere is typed as a plain QWidget but is assigned nothing except a LabAtmosphere or
    // null, which is what makes this downcast valid.
    return static_cast<LabAtmosphere *>(m_atmosphere.data());
}

bool BreakingBadExperience::active() const
{
    return m_active->value();
}

void BreakingBadExperience::prepare()
{
    QPointer<BreakingBadExperience> self(this);
    SpecialExperienceStore *store = m_store;
    // Both values are passed as parameters, not captured: the lambda object dies at the end of
    // this statement, while parameters are copied into the coroutine's frame and survive the wait.
    [](QPointer<BreakingBadExperience> self, SpecialExperienceStore *store) -> QCoro::Task<> {
        store->record(SpecialExperienceEvent::seen);
        const bool claimed = co_await store->claimDiscovery();
        // The experience may have been destroyed during the wait, so no member is touched before
        // this check. The store is used before it and must outlive the experience.
        if (!self)
            co_return;
        // Someone may have opened the lab while the claim was pending; the pulse that invites them
        // to it is then left out.
        self->m_showDiscoveryPulse = claimed && !self->active();
        self->sync();
    }(self, store);
}

void BreakingBadExperience::toggle()
{
    if (!active()) {
        start();
        return;
    }
    // Leaving a solved page plays the ventilation first, and layerDone() finishes the exit. An
    // unsolved lab, reduced motion or the downloads tab skips it, and so does a second press while
    // it plays, because m_exiting is then already set.
    if (m_completed && !reduceMotion() && !m_downloadsSelected && !m_exiting) {
        m_exiting = true;
        m_showMist = true;
        sync();
        return;
    }
    finishExit();
}

// Serves both the first opening and the bar's replay. Clearing m_completed on a themed page makes
// the following sync take down the blueprint and bar and open a new lab.
void BreakingBadExperience::start()
{
    if (m_downloadsSelected)
        return;
    m_store->record(m_hasStarted ? SpecialExperienceEvent::replayed : SpecialExperienceEvent::started);
    m_hasStarted = true;
    m_completed = false;
    m_exiting = false;
    m_showMist = false;
    m_showDiscoveryPulse = false;
    setActive(true);
}

// The other flags are cleared before setActive(false) because that call syncs at once. Focus moves
// last, after the overlays that may have held it are gone.
void BreakingBadExperience::finishExit()
{
    m_completed = false;
    m_showMist = false;
    m_exiting = false;
    setActive(false);
    focusButton();
}

void BreakingBadExperience::complete()
{
    // A repeated report, or one arriving after the lab was closed, is dropped, so a completion is
    // recorded once per run.
    if (m_completed || !active())
        return;
    m_store->record(SpecialExperienceEvent::completed);
    m_completed = true;
    m_showMist = !reduceMotion() && !m_downloadsSelected;
    sync();
    // The sync has just removed the lab and built the bar, so keyboard focus is moved to the bar's
    // exit button.
    if (m_bar && isVisible())
        m_bar->exitButton()->setFocus(Qt::OtherFocusReason);
}

void BreakingBadExperience::selectDownloads(bool selected)
{
    m_downloadsSelected = selected;
    if (selected) {
        m_showMist = false;
        // A solved page stays active behind the downloads tab and is there again on return. An
        // unsolved lab or a running ventilation is ended instead. The notifier is set directly,
        // since the sync below covers both cases.
        if (!m_completed || m_exiting) {
            m_completed = false;
            m_exiting = false;
            m_active->setValue(false);
        }
    }
    sync();
}

void BreakingBadExperience::layerDone()
{
    // The same callback serves both layers: the end of the ventilation leaves the experience, the
    // end of the mist only removes the mist.
    if (m_exiting) {
        finishExit();
        return;
    }
    m_showMist = false;
    sync();
}

void BreakingBadExperience::onReduceMotionChanged(bool reduce)
{
    // Allowing motion again only refreshes the overlays; a mist dropped earlier does not come
    // back, as m_showMist stays false.
    if (!reduce) {
        sync();
        return;
    }
    m_showMist = false;
    if (m_exiting) {
        // Leaves at once; focus stays where it is.
        m_exiting = false;
        m_completed = false;
        m_active->setValue(false);
    }
    sync();
}

void BreakingBadExperience::onLifecycleChanged(AppLifecycleState state)
{
    if (state == AppLifecycleState::resumed)
        return;
    // Any state other than resumed cuts a running layer short: a ventilation counts as finished, a
    // mist is dropped, and an open lab or themed page stays.
    if (m_exiting) {
        finishExit();
        return;
    }
    m_showMist = false;
    sync();
}

void BreakingBadExperience::keyPressEvent(QKeyEvent *event)
{
    // Escape is the frame's; Enter reaches every button as Space already.
    if (event->key() == Qt::Key_Select) {
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        // The focus widget is application-wide, so only an enabled button inside this experience
        // is clicked. Otherwise the key goes on to the base class.
        if (button && isAncestorOf(button) && button->isEnabled()) {
            button->click();
            event->accept();
            return;
        }
    }
    ExperienceHost::keyPressEvent(event);
}

void BreakingBadExperience::setActive(bool active)
{
    m_active->setValue(active);
    sync();
}

void BreakingBadExperience::focusButton()
{
    // focusNode is set by the action row's button itself and is null when none has registered.
    if (QWidget *button = m_scope->focusNode; button && button->isVisible())
        button->setFocus(Qt::OtherFocusReason);
}

AppTheme BreakingBadExperience::labTheme()
{
    using Theme::withAlpha;
    // fromRgba keeps the alpha byte, which QColor's own QRgb constructor ignores. The tab bar's
    // tint needs it: 0xF2 is 242 of 255, about 95 percent opaque.
    const auto rgb = [](QRgb value) { return QColor::fromRgba(value); };
    const QColor lime = rgb(0xFFD5F08A), glow = rgb(0xFF9DCC48);
    AppTheme theme = AppTheme::plain();
    DetailPageRoles &page = theme.detailPage;
    page.page = rgb(0xFF06110C);
    page.header = {withAlpha(rgb(0xFF0A1B12), 0.94), withAlpha(lime, 0.26), Qt::white, false, false};
    page.actions = {lime, withAlpha(rgb(0xFF102719), 0.78), withAlpha(lime, 0.26), 1, false};
    page.poster = {withAlpha(glow, 0.18), 14, withAlpha(lime, 0.48), 1.4};
    DetailPageRoles::InfoCard &card = page.infoCard;
    card.border = rgb(0xFF476B50);
    card.fill = ExperienceKit::evenStops({rgb(0xFF1B3423), rgb(0xFF091711)});
    card.from = {1, 0}, card.to = {0, 1};
    card.stripFill = rgb(0xFF0A1B12);
    card.stripBorder = withAlpha(lime, 0.24);
    card.glowInner = withAlpha(lime, 0.10);
    card.glowMiddle = withAlpha(glow, 0.035);
    card.iconColors = {{0xFF719847, 0xFF193B26}};
    page.tabs.accent = lime;
    page.tabs.height = 46;
    page.tabs.selectedFillAlpha = 0.15;
    page.tabs.label = rgb(0xFFAFBEAB);
    page.chips.genre = DetailPageRoles::Chips::Genre{withAlpha(rgb(0xFF24452A), 0.86), withAlpha(lime, 0.38), 18};
    page.tabBar.tint = rgb(0xF20A1B12);
    return theme;
}

void BreakingBadExperience::sync()
{
    {
        // Holds the scope's notifications together until this block ends, so listeners see all the
        // new values at once and not a mixture of old and new.
        ExperienceScope::NotifyOnce once(m_scope);
        m_scope->setThemed(m_completed);
        m_scope->setDownloadsSelected(m_downloadsSelected);
        m_scope->setMotionEnabled(!reduceMotion());
        m_scope->setShowDiscoveryPulse(m_showDiscoveryPulse);
        m_scope->setExiting(m_exiting);
        // The theme's target first: what restyles on the scope's change finds the theme's roles.
        syncTheme();
    }
    syncOverlays();
    // Sent on every sync, even if no flag changed, and after the overlays are in place, so a
    // listener can already ask for lab() or completionBar().
    Q_EMIT phaseChanged();
}

namespace {

// Below the page's 56 px top bar.
constexpr int kTopInset = 56 + 12;
constexpr int kSideInset = 16;
constexpr int kLabWidth = 440;
constexpr int kBarWidth = 370;
// The side of a tab button's tile on a solved page.
constexpr int kTabTile = 27;

} // namespace

void BreakingBadExperience::syncOverlays()
{
    const bool labShown = active() && !m_completed && !m_downloadsSelected;
    const ReducedMotionSource &motion = reducedMotion();
    const bool platformReduce = motion.prefersReducedMotion() || motion.accessibleNavigation();
    if (!labShown && m_lab) {
        // The close control may be what asked for this.
        m_lab->hide();
        m_lab->deleteLater();
        // Cleared by hand because the QPointer stays set until the event loop deletes the panel,
        // and a lab wanted before then would not be built.
        m_lab = nullptr;
        // A solved lab keeps what was made ahead, as the blueprint below takes it over. A lab
        // closed unsolved throws it away.
        if (!m_completed) {
            m_preparing->stop();
            m_nextBodies.clear();
            m_nextSprites = {};
            // A rehearsal cut short starts again with the next lab.
            if (!m_rehearsalSteps.isEmpty()) {
                m_rehearsalSteps.clear();
                delete m_rehearsal;
            }
        }
    }
    if (labShown && !m_lab) {
        // While the lab is mixed, the solved page's blueprint and mist are made ahead, a piece at a
        // time, so the moment the page takes its look has them at hand.
        m_nextBodies = LabBlueprint::createFloatingLabBodies();
        m_nextSprites = {};
        m_mistMade = false;
        // Does nothing if a rehearsal already exists. Steps left over when a lab was solved early
        // stay queued and go on with this lab.
        rehearseLook();
        m_preparing->start();
        m_lab = new BreakingBadLab({[this] { toggle(); }, [this] { complete(); },
                                    [this] { m_store->record(SpecialExperienceEvent::replayed); }},
                                   stage());
        m_lab->setEnvironment(platformReduce, !reduceMotion(), isCoveredByRoute());
        connect(m_lab, &BreakingBadLab::neededHeightChanged, this, &BreakingBadExperience::placeOverlays);
        m_lab->show();
    } else if (m_lab) {
        m_lab->setEnvironment(platformReduce, !reduceMotion(), isCoveredByRoute());
    }

    // The blueprint keeps its arrangement until the page is themed anew.
    if (!m_completed && m_atmosphere) {
        m_atmosphere->hide();
        m_atmosphere->deleteLater();
        m_atmosphere = nullptr;
    }
    if (m_completed && !m_atmosphere) {
        // The timer stops before the bodies and sprites are handed over, and exchange leaves both
        // members empty for the next lab. Pictures not yet finished are handed over as they are.
        m_preparing->stop();
        m_atmosphere = new LabAtmosphere(!reduceMotion(), std::exchange(m_nextBodies, {}), stage(),
                                         std::exchange(m_nextSprites, {}));
        m_atmosphere->show();
    } else if (m_atmosphere) {
        atmosphere()->setAnimate(!reduceMotion());
    }

    // The mist and the ventilation each play from their start: switching makes a fresh layer.
    const bool mistShown = m_showMist && !reduceMotion() && !m_downloadsSelected;
    if (m_mist && (!mistShown || m_mist->isVenting() != m_exiting)) {
        m_mist->hide();
        m_mist->deleteLater();
        m_mist = nullptr;
    }
    if (mistShown && !m_mist) {
        m_mist = new LabMist(m_exiting, [this] { layerDone(); }, stage());
        m_mist->show();
    }

    const bool barShown = active() && m_completed;
    if (!barShown && m_bar) {
        m_bar->hide();
        m_bar->deleteLater();
        m_bar = nullptr;
    }
    if (barShown && !m_bar) {
        m_bar = new LabCompletionBar([this] { toggle(); }, {}, stage());
        m_bar->show();
    }
    if (m_bar) {
        // Set on every sync because the bar outlives a change of tab. An empty function withdraws
        // replay where start() would refuse it or an exit is under way.
        m_bar->setReplay(m_downloadsSelected || m_exiting ? std::function<void()>() : [this] { start(); });
        m_bar->setVenting(m_exiting && !reduceMotion());
    }
    placeOverlays();
}

void BreakingBadExperience::prepareStep()
{
    const qreal ratio = stage()->devicePixelRatioF();
    // Pieces go in a fixed order: blueprint sprites until none are left, the mist's picture, then
    // the rehearsal steps. Each call returns after one piece, and the timer stops when nothing
    // remains.
    if (!m_nextBodies.empty() && m_nextSprites.prepareStep(stage()->size(), m_nextBodies, ratio))
        return;
    if (!m_mistMade) {
        m_mistMade = true;
        LabMist::picture(QSize(stage()->width(), LabMist::kHeight), ratio);
        return;
    }
    if (!m_rehearsalSteps.isEmpty()) {
        m_rehearsalSteps.takeFirst()();
        return;
    }
    m_preparing->stop();
}

void BreakingBadExperience::rehearseLook()
{
    if (m_rehearsal)
        return;
    auto *solved = new BreakingBadScope;
    solved->setThemed(true);
    m_rehearsal = solved;
    QList<std::function<void()>> steps = lookRehearsal(solved, stage()->size(), child());
    // Pieces whose texts and tiles the look alone does not make: the completion bar, and each section
    // heading of this page, whose tile names an element of its own. They stay hidden under the
    // rehearsal, keeping their fonts open.
    const auto paintOnce = [solved = QPointer<BreakingBadScope>(solved)](const std::function<QWidget *()> &make, int width) {
        if (!solved)
            return;
        QWidget *piece = make();
        piece->setParent(solved->content());
        const int height = piece->hasHeightForWidth() ? piece->heightForWidth(width) : piece->sizeHint().height();
        // At least one pixel high, since an image with no height is null and cannot be painted on.
        piece->resize(width, std::max(1, height));
        QImage image(piece->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        piece->render(&image);
    };
    steps.append([paintOnce] { paintOnce([] { return new LabCompletionBar({}, {}); }, kBarWidth); });
    QStringList titles;
    for (const SectionHeader *heading : child() ? child()->findChildren<const SectionHeader *>() : QList<const SectionHeader *>()) {
        // Headings with the same title are painted once.
        if (!titles.contains(heading->title()))
            titles.append(heading->title());
    }
    for (const QString &title : std::as_const(titles)) {
        const int width = std::max(1, stage()->width() / 2);
        steps.append([paintOnce, title, width] { paintOnce([title] { return new SectionHeader(title); }, width); });
    }
    // The tab buttons' tiles, each naming the element of its tab.
    for (const QAbstractButton *tab : child() ? child()->findChildren<const QAbstractButton *>() : QList<const QAbstractButton *>()) {
        if (!tab->objectName().startsWith(QLatin1String("detail-tab-button-")))
            continue;
        // Worked out now and captured by value, so the later step does not depend on the tab
        // button still existing.
        const LabElement element = labSectionElement(tab->text());
        steps.append([paintOnce, element] {
            paintOnce([element] { return new LabSkin::LabElementTile(element.symbol, element.number, kTabTile); }, kTabTile);
        });
    }
    // A step a frame, after the blueprint's pictures and the mist's.
    m_rehearsalSteps = std::move(steps);
}

void BreakingBadExperience::placeOverlays()
{
    const QRect area = stage()->rect().adjusted(kSideInset, kTopInset, -kSideInset, -kSideInset);
    // Bottom to top over the page: blueprint, mist, lab panel, completion bar.
    if (m_atmosphere) {
        m_atmosphere->setGeometry(stage()->rect());
        m_atmosphere->raise();
    }
    if (m_mist) {
        m_mist->setGeometry(0, stage()->height() - LabMist::kHeight, stage()->width(), LabMist::kHeight);
        m_mist->raise();
    }
    if (m_lab) {
        const int width = std::min(area.width(), kLabWidth);
        // heightForWidth() gives -1 for a widget without such a height, hence the fall back to the
        // size hint. The panel is never taller than the free area.
        const int height = std::min(area.height(), m_lab->heightForWidth(width) > 0 ? m_lab->heightForWidth(width)
                                                                                   : m_lab->sizeHint().height());
        // QRect's bottom() is one less than the true edge. On an 800 by 600 stage the area spans
        // 68 to 584, bottom() is 583, and a 300 px panel starts at 284.
        m_lab->setGeometry(area.left(), area.bottom() + 1 - height, width, height);
        m_lab->raise();
    }
    if (m_bar) {
        const int width = std::min(area.width(), kBarWidth);
        const int height = m_bar->heightForWidth(width) > 0 ? m_bar->heightForWidth(width) : m_bar->sizeHint().height();
        m_bar->setGeometry(area.right() + 1 - width, area.top(), width, height);
        m_bar->raise();
    }
}

bool BreakingBadExperience::eventFilter(QObject *watched, QEvent *event)
{
    // The overlays are placed by hand, not by a layout, so they must follow each resize of the
    // stage. The event is still passed on.
    if (watched == stage() && event->type() == QEvent::Resize)
        placeOverlays();
    return ExperienceHost::eventFilter(watched, event);
}
