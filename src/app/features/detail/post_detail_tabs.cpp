/*
 * Shows three tabs, information, downloads and comments, and builds the body of a tab when it is
 * shown. A press goes to selectTab, which restyles the buttons, swaps the body through showBody
 * and then puts the page's scroll offset back once the new layout has settled. While the Harry
 * Potter scope is active the house it holds decides the shown tab, otherwise m_selectedTab does;
 * shownIndex settles this for the styling and the body alike. Requests for files and comments
 * start when their body is first built and are kept, so going back to a tab does not ask again.
 */
#include "features/detail/post_detail_tabs.h"

#include "features/special_experience/open_detail_look.h"

#include "core/theme.h"
#include "features/detail/comments_tab.h"
#include "features/detail/soft_shadow.h"
#include "shared/icons.h"
#include "features/detail/detail_looks.h"
#include "features/detail/download_tab.h"
#include "features/detail/post_info_section.h"
#include "platform/reduced_motion.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/themed_look.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

using DetailLooks::mix;

using Theme::color;
using Theme::withAlpha;

// Length of the fade between two looks of a tab button.
constexpr std::chrono::milliseconds kLookChange{180};

struct TabSpec {
    const char16_t *label;
    AppIcon icon;
};
// The position in this array is the tab index that createBody, houseOfIndex and the button icons
// rely on, so reordering it means changing those as well.
const std::array<TabSpec, 3> kTabs = {{
    {u"اطلاعات", AppIcon::InfoOutline},
    {u"دانلود", AppIcon::Download},
    {u"دیدگاه\u200cها", AppIcon::ForumOutline},
}};

// shownIndex goes the other way by casting the house to int, so the enum's values must match:
// Gryffindor 0, Hufflepuff 1, Slytherin 2. Any other index falls back to Gryffindor.
WizardHouse houseOfIndex(int index)
{
    return index == 1 ? WizardHouse::Hufflepuff : index == 2 ? WizardHouse::Slytherin : WizardHouse::Gryffindor;
}

QColor houseColour(WizardHouse house)
{
    switch (house) {
    case WizardHouse::Gryffindor: return color(0xFFFFD36A);
    case WizardHouse::Hufflepuff: return color(0xFFFFE79A);
    case WizardHouse::Slytherin: return color(0xFFD8E1E8);
    }
    return color(0xFFFFD36A);
}

QString houseKeyName(WizardHouse house)
{
    switch (house) {
    case WizardHouse::Gryffindor: return QStringLiteral("gryffindor");
    case WizardHouse::Hufflepuff: return QStringLiteral("hufflepuff");
    case WizardHouse::Slytherin: return QStringLiteral("slytherin");
    }
    return {};
}

QString housePersianName(WizardHouse house)
{
    switch (house) {
    case WizardHouse::Gryffindor: return QStringLiteral("گریفندور");
    case WizardHouse::Hufflepuff: return QStringLiteral("هافلپاف");
    case WizardHouse::Slytherin: return QStringLiteral("اسلیترین");
    }
    return {};
}

AppIcon houseIcon(WizardHouse house)
{
    switch (house) {
    case WizardHouse::Gryffindor: return AppIcon::LocalFireDepartmentRounded;
    case WizardHouse::Hufflepuff: return AppIcon::HexagonRounded;
    case WizardHouse::Slytherin: return AppIcon::WavesRounded;
    }
    return AppIcon::LocalFireDepartmentRounded;
}

// Resolves the look of one button in one state. The house variant applies when a house is given
// and the look has house tabs; otherwise the plain tabs are used.
TabButtonLook lookFor(const QWidget *context, bool selected, std::optional<WizardHouse> house)
{
    const DetailLook detail = DetailLook::of(context);
    // The house's numeric value is the index into houseTabs, a second place that depends on the
    // enum's order.
    const DetailLook::TabButtons tabs = house && detail.houseTabs ? (*detail.houseTabs)[size_t(*house)] : detail.tabs;
    TabButtonLook look;
    look.accent = tabs.accent;
    look.height = tabs.height;
    look.radius = tabs.radius;
    // A selected tab is filled with its own accent made translucent, and its border falls back to
    // the accent at 0.3 when the look names none.
    look.fill = selected ? withAlpha(look.accent, tabs.selectedFillAlpha) : tabs.fill;
    if (selected)
        look.border = tabs.selectedBorder.value_or(withAlpha(look.accent, 0.3));
    else
        look.border = tabs.border;
    if (selected)
        look.glow = tabs.selectedGlow;
    look.labTile = detail.tabTiles;
    look.showIcon = tabs.showIcon;
    if (tabs.showIcon)
        look.iconColor = selected ? tabs.selectedIcon : tabs.icon;
    look.labelColor = selected ? QColor(Qt::white) : tabs.label;
    return look;
}

QFont labelFont(qreal pixels, int weight)
{
    QFont font(Theme::kFontFamily);
    font.setPixelSize(qRound(pixels));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Lays the page's pending layouts out now, so the scroll range reflects the new body.
void settleLayouts()
{
    // A null receiver delivers the layout requests of all widgets, since the page above must
    // resize as well. One layout can trigger another further up, hence several passes; the count
    // is fixed and does not test whether requests remain.
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

TabButton::TabButton(int index, const QString &label, QWidget *parent) : QAbstractButton(parent), m_index(index)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("detail-tab-button-%1").arg(index));
    // Ignoring the width hint lets the equal stretch in the row give the three tabs the same
    // width, whatever the length of their labels.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

bool TabButton::showsLabTile() const
{
    // Below 110 pixels the tile would crowd out the label, so paintButton then falls back to an
    // icon where the look or the house provides one.
    return m_look.labTile && width() >= 110;
}

bool TabButton::showsHouseName() const
{
    return m_house && width() >= 145;
}

QSize TabButton::sizeHint() const
{
    return {120, m_look.height};
}

// Takes over a new state and fades to it where allowed. The first call has no earlier look to fade
// from, so it starts and ends on the new one.
void TabButton::setState(bool selected, std::optional<WizardHouse> house, const TabButtonLook &look, bool animate)
{
    // The first call is recognised by the accent still being an invalid default colour, with no
    // fade ever made.
    const bool first = !m_animation && m_progress == 1 && m_look.accent == QColor();
    m_from = first ? look : m_look;
    m_selected = selected;
    m_house = house;
    m_look = look;
    setObjectName(house ? QStringLiteral("harry-potter-tab-") + houseKeyName(*house)
                        : QStringLiteral("detail-tab-button-%1").arg(m_index));
    setFixedHeight(look.height);
    // The tile exists just while the look asks for one and the theme supplies a builder. Its
    // symbol and number derive from the label, so the text must be set before this runs.
    if (look.labTile && !m_tile && themedLook().labElementTile) {
        const LabElement element = labSectionElement(text());
        m_tile = themedLook().labElementTile(element.symbol, element.number, 27);
        m_tile->setParent(this);
        m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else if (!look.labTile && m_tile) {
        delete m_tile;
    }
    placeTile();
    // The animation is made on the first real fade and reused after that, so buttons that never
    // fade do not carry one.
    if (animate && !first && !platformPrefersReducedMotion()) {
        if (!m_animation) {
            m_animation = new QVariantAnimation(this);
            m_animation->setStartValue(0.0);
            m_animation->setEndValue(1.0);
            m_animation->setDuration(int(kLookChange.count()));
            connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_progress = v.toReal();
                update();
            });
        }
        m_animation->stop();
        // Set by hand so that a repaint before the first animation step shows the old colours
        // rather than a flash of the finished look.
        m_progress = 0;
        m_animation->start();
    } else {
        // A fade still running would go on writing m_progress and undo the jump to the final look.
        if (m_animation)
            m_animation->stop();
        m_progress = 1;
    }
    update();
}

void TabButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // A new width moves the tile and can also cross the 110-pixel limit that shows or hides it.
    placeTile();
}

void TabButton::placeTile()
{
    if (!m_tile)
        return;
    m_tile->setVisible(showsLabTile());
    // Centred with the label: the tile stands on the reading side (right) of it.
    const int labelWidth = QFontMetrics(labelFont(13, 900)).horizontalAdvance(text());
    const int contentWidth = 27 + 7 + labelWidth;
    // Right edge of tile, gap and label centred as one block. In a button 160 wide with a label 50
    // wide the block is 84, so it ends at 122 and the tile covers 95 to 122. paintButton repeats
    // this sum to put the label at 38 to 88, 7 pixels from the tile.
    const int right = (width() + contentWidth) / 2;
    m_tile->setGeometry(right - 27, (height() - 27) / 2, 27, 27);
}

void TabButton::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    const qreal t = m_progress;
    // Fill and border are the parts that fade; label colour, icon and glow switch at once. A
    // missing border counts as transparent, so it fades in or out.
    const QColor fill = mix(m_from.fill, m_look.fill, t);
    const QColor border = mix(m_from.border.value_or(Qt::transparent), m_look.border.value_or(Qt::transparent), t);
    // The tabs stand see-through over the page's ground, so every scrolled frame repaints them: kept
    // until what they show changes.
    const quint64 key = qHashMulti(0, fill.rgba(), border.rgba(), isDown(), m_selected, m_house ? int(*m_house) : -1, text(),
                                   m_look.accent.rgba(), m_look.radius, m_look.glow.value_or(Qt::transparent).rgba(),
                                   m_look.labelColor.rgba(), m_look.showIcon, m_look.iconColor.rgba(), showsLabTile(),
                                   showsHouseName());
    // The key holds the mixed colours, so the picture is redrawn during a fade and reused once the
    // colours stand still. Whatever else paintButton comes to read must be added to the key.
    m_paintCache.draw(target, this, key, [&](QPainter &painter) { paintButton(painter, fill, border); });
    paintFocusRing(target, this, QRectF(rect()), m_look.radius);
}

void TabButton::paintButton(QPainter &painter, const QColor &fill, const QColor &border)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_look.glow)
        paintSoftShadow(painter, box.adjusted(4, 4, -4, -4), m_look.radius, *m_look.glow, 0, 12);
    painter.setPen(border.alpha() ? QPen(border, 1) : QPen(Qt::NoPen));
    // While held down, the button moves 12 percent of the way from its current fill to the accent.
    painter.setBrush(isDown() ? mix(fill, m_look.accent, 0.12) : fill);
    painter.drawRoundedRect(box, m_look.radius, m_look.radius);

    const QFont font = labelFont(13, m_selected ? 900 : 700);
    const QFontMetrics metrics(font);
    int leading = 0;   // what stands before the label, on its right
    if (showsLabTile())
        leading = 27 + 7;
    else if (m_house || m_look.showIcon)
        leading = 18 + 7;
    // Keeps 8 pixels free at either side. A button 120 wide with an icon leaves 120 - 16 - 25 = 79
    // for the label before it is elided; the floor of 0 covers buttons narrower than their fixed
    // parts.
    const int available = std::max(0, width() - 16 - leading);
    const QString label = metrics.elidedText(text(), Qt::ElideRight, available);
    const int labelWidth = metrics.horizontalAdvance(label);
    const int contentWidth = leading + labelWidth;
    const qreal right = (width() + contentWidth) / 2.0;
    const bool houseName = showsHouseName();
    // With a house name the label moves up to make room for a second line. At a height of 56 and a
    // line height of 20 it starts at 11 instead of 18, and the name takes the 14 pixels from 31 to
    // 45.
    const qreal labelTop = houseName ? height() / 2.0 - metrics.height() + 3 : (height() - metrics.height()) / 2.0;

    if (!showsLabTile() && (m_house || m_look.showIcon)) {
        const QRectF icon(right - 18, (height() - 18) / 2.0, 18, 18);
        if (m_house)
            paintIcon(painter, houseIcon(*m_house), icon, m_look.accent, false);
        else
            paintIcon(painter, kTabs[size_t(std::clamp(m_index, 0, 2))].icon, icon, m_look.iconColor);
    }
    painter.setFont(font);
    painter.setPen(m_look.labelColor);
    const QRectF labelBox(right - leading - labelWidth, labelTop, labelWidth, metrics.height());
    painter.drawText(labelBox, Qt::AlignCenter, label);
    // showsHouseName has already checked m_house, so reading it here is valid. The box reaches 20
    // pixels past the label on both sides, as the house name may be the wider of the two.
    if (houseName) {
        painter.setFont(labelFont(9, 800));
        painter.setPen(withAlpha(houseColour(*m_house), 0.72));
        painter.drawText(QRectF(labelBox.left() - 20, labelBox.bottom(), labelBox.width() + 40, 14), Qt::AlignCenter,
                         housePersianName(*m_house));
    }
}

PostDetailTabs::PostDetailTabs(const Resource &post, QScrollArea *pageScroll, QWidget *parent)
    : QWidget(parent), m_post(post), m_pageScroll(pageScroll)
{
    setObjectName(QStringLiteral("detail-tabs"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Starts without a parent; restyle hands it to the glass panel, which can be replaced later
    // while the row and its buttons live on.
    m_barRow = new QWidget;
    auto *row = new QHBoxLayout(m_barRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < int(kTabs.size()); ++i) {
        auto *button = new TabButton(i, QString::fromUtf16(kTabs[size_t(i)].label), m_barRow);
        connect(button, &QAbstractButton::clicked, this, [this, i] { selectTab(i); });
        row->addWidget(button, 1);
        m_buttons.append(button);
    }
    // An empty placeholder at position 0, which the first restyle takes out in exchange for the
    // bar.
    column->addSpacing(0);   // the bar goes in front, made by restyle()
    column->addSpacing(16);
    m_bodyHolder = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_bodyHolder);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    column->addWidget(m_bodyHolder);

    new ExperienceScopeWatcher(this, [this] { dependenciesChanged(); });
    DetailLooks::followDetailRoles(this, [this] { restyle(true); });
    // Recorded before any change notice, so that dependenciesChanged sees a real switch and does
    // not take a scope active from the start for a new one.
    m_harryPotterActive = HarryPotterScope::isActive(this);
    restyle(false);
    showBody(true);
}

// While the house scope is active m_selectedTab is passed over but keeps its value, and it counts
// again once the scope ends.
int PostDetailTabs::shownIndex() const
{
    if (HarryPotterScope::isActive(this))
        return int(HarryPotterScope::houseOf(this));
    return m_selectedTab;
}

void PostDetailTabs::setPost(const Resource &post)
{
    m_post = post;
    // The information body is a plain view of the post; the download body waits for a sign-in that
    // may have happened since it was built.
    const int shown = shownIndex();
    // An open comments body is left standing, and so is a download body whose request exists. A
    // download body built while signed out, or for a record without an id, has stored no request
    // and is rebuilt here once the user is signed in.
    if (shown == 0 || (shown == 1 && !m_filesFuture && api().isSignedIn()))
        showBody(true);
}

void PostDetailTabs::dependenciesChanged()
{
    const bool active = HarryPotterScope::isActive(this);
    // Only the switch into the scope resets the tab; other changes while it stays active leave the
    // choice alone.
    if (active && !m_harryPotterActive)
        m_selectedTab = 0;
    m_harryPotterActive = active;
    restyle(true);
    // Not forced, so a change that touches colours alone keeps the body and whatever the user has
    // entered or scrolled in it.
    showBody(false);
}

// Brings buttons, vents and bar in line with the current look, and can be called repeatedly: vents
// and bar are replaced when they differ, not on each call.
void PostDetailTabs::restyle(bool animate)
{
    const bool harryPotter = HarryPotterScope::isActive(this);
    const int shown = shownIndex();
    for (TabButton *button : m_buttons) {
        const std::optional<WizardHouse> house =
            harryPotter ? std::optional(houseOfIndex(button->index())) : std::nullopt;
        const bool selected = button->index() == shown;
        button->setState(selected, house, lookFor(this, selected, house), animate);
    }

    const DetailLook detail = DetailLook::of(this);
    const QColor tint = detail.tabBar.tint;
    const bool silo = detail.tabVents;
    auto *row = static_cast<QHBoxLayout *>(m_barRow->layout());
    const bool hasVents = !m_vents.isEmpty();
    if (silo != hasVents) {
        // Deleting a widget also takes its item out of the layout, so the spacers are all that is
        // left to remove below.
        for (const QPointer<QWidget> &vent : std::as_const(m_vents))
            delete vent;
        m_vents.clear();
        // Remove the gaps that stood beside the vents.
        for (int i = row->count() - 1; i >= 0; --i) {
            if (row->itemAt(i)->spacerItem())
                delete row->takeAt(i);
        }
        if (silo && themedLook().siloVent) {
            QWidget *first = themedLook().siloVent(30);
            QWidget *last = themedLook().siloVent(30);
            first->setParent(m_barRow);
            last->setParent(m_barRow);
            // Both inserts use position 0, so the vent inserted second ends up outermost: vent,
            // gap, buttons, gap, vent.
            row->insertSpacing(0, 4);
            row->insertWidget(0, first);
            row->addSpacing(4);
            row->addWidget(last);
            m_vents = {first, last};
        }
    }
    // The panel's tint is remembered as a property on it. Vents are handled above this return
    // because they can change while the tint stays the same.
    if (m_bar && m_bar->property("tint").value<QColor>() == tint)
        return;
    // A new tint needs a new panel; the row moves over.
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_bar) {
        // The row has to leave the panel first, or deleting the panel would delete the three
        // buttons with it.
        m_barRow->setParent(nullptr);
        delete m_bar;
    } else {
        delete column->takeAt(0);
    }
    GlassPanelOptions options;
    options.padding = QMargins(6, 6, 6, 6);
    options.radius = 20;
    options.tint = tint;
    options.blurSigma = 0;
    m_bar = new GlassPanel(m_barRow, options, this);
    m_bar->setObjectName(QStringLiteral("detail-tabs-bar"));
    m_bar->setProperty("tint", tint);
    column->insertWidget(0, m_bar);
    // Changing a widget's parent hides it, so the row must be shown again inside its new panel.
    m_barRow->show();
}

// Replaces the body when the shown tab or the presence of the house card has changed, or when
// forced, as after a new post whose index is still the same.
void PostDetailTabs::showBody(bool force)
{
    const int shown = shownIndex();
    const bool harryPotter = HarryPotterScope::isActive(this);
    if (!force && shown == m_bodyIndex && bool(m_houseCard) == (harryPotter && themedLook().wizardHouseIdentityCard))
        return;
    delete m_body;
    delete m_houseCard;
    // The deleted widgets have left the layout by themselves; this clears the spacing and the
    // stretch, which would otherwise pile up with each swap.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0))
        delete item;
    if (harryPotter && themedLook().wizardHouseIdentityCard) {
        m_houseCard = themedLook().wizardHouseIdentityCard(houseOfIndex(shown));
        m_houseCard->setParent(m_bodyHolder);
        m_bodyLayout->addWidget(m_houseCard);
        m_bodyLayout->addSpacing(14);
    }
    m_bodyIndex = shown;
    m_body = createBody(shown, m_bodyHolder);
    m_body->setObjectName(QStringLiteral("detail-tab-%1").arg(shown));
    m_bodyLayout->addWidget(m_body);
    // Takes the spare height when the holder is taller than the body, keeping the body at the top.
    m_bodyLayout->addStretch();
    updateBodyMinimum();
}

void PostDetailTabs::updateBodyMinimum()
{
    const int windowHeight = window() ? window()->height() : 0;
    // Under the house scope the body fills the window below the page's 56-pixel header: a window
    // 800 high gives 712, and one under 508 gets the floor of 420. Otherwise the body's own height
    // decides.
    m_bodyHolder->setMinimumHeight(HarryPotterScope::isActive(this) ? std::max(windowHeight - 56 - 32, 420) : 0);
}

// Index 0 and anything unknown give the information body. The futures are fetched inside their own
// cases, so showing one tab never starts another tab's request.
QWidget *PostDetailTabs::createBody(int index, QWidget *parent)
{
    switch (index) {
    case 1:
        // Signed out: no request at all; the section asks for a sign-in.
        return createDownloadTabBody(m_post, api().isSignedIn() ? std::optional(lazyFilesFuture()) : std::nullopt, parent);
    case 2:
        return createCommentsTabBody(m_post, lazyCommentsFuture(), parent);
    default:
        return new PostInfoSection(m_post, parent);
    }
}

SharedFuture<Json> PostDetailTabs::lazyFilesFuture()
{
    // A record without an id has no files to ask for; a copy with its id asks (setPost).
    if (m_post.integer("id") < 1)
        return SharedFuture<Json>::ready(Json::object());
    // The request is kept across rebuilds of the body. The ready answer above is not stored, which
    // leaves this open to run when a record with an id arrives.
    if (!m_filesFuture)
        m_filesFuture = SharedFuture<Json>(api().postFiles(m_post.integer("id")));
    return *m_filesFuture;
}

SharedFuture<ResourceList> PostDetailTabs::lazyCommentsFuture()
{
    if (!m_commentsFuture) {
        const QString slug = m_post.string("slug");
        // A post without a slug has no comments to ask for: "/posts//comments" is no address.
        m_commentsFuture = slug.isEmpty() ? SharedFuture<ResourceList>::ready({})
                                          : SharedFuture<ResourceList>(api().postComments(slug));
    }
    return *m_commentsFuture;
}

void PostDetailTabs::selectTab(int index)
{
    HarryPotterScope *harryPotter = HarryPotterScope::maybeOf(this);
    // Matching the tab is not enough while the house scope is active, since the house may stand
    // elsewhere; a press must then still go through to bring the two together.
    const bool houseInStep = !harryPotter || !harryPotter->active() || int(HarryPotterScope::houseOf(this)) == index;
    if (m_selectedTab == index && houseInStep)
        return;
    // Read before the swap, because deleting the old body can shorten the page and make the scroll
    // bar clamp its value.
    const std::optional<int> remembered =
        m_pageScroll ? std::optional(m_pageScroll->verticalScrollBar()->value()) : std::nullopt;
    m_selectedTab = index;
    restyle(true);
    showBody(false);
    if (BreakingBadScope *breakingBad = BreakingBadScope::maybeOf(this); breakingBad && breakingBad->onSelectDownloads)
        breakingBad->onSelectDownloads(index == 1);
    // Under an active house scope the calls above still see the old house. The new tab appears
    // once this callback has changed the house in the scope.
    if (harryPotter && harryPotter->onSelectHouse)
        harryPotter->onSelectHouse(houseOfIndex(index));
    if (remembered)
        restoreOffsetAfterFrame(*remembered);
}

void PostDetailTabs::restoreOffsetAfterFrame(int remembered)
{
    // With two presses in quick succession the first timer carries 1 and finds 2, so it returns
    // without scrolling or signalling, and just the latest press restores the offset.
    const quint64 generation = ++m_restoreGeneration;
    // Runs when control is back in the event loop, after the swap has finished. With this as
    // context the call is dropped if the tabs are destroyed first.
    QTimer::singleShot(0, this, [this, remembered, generation] {
        if (generation != m_restoreGeneration)
            return;
        if (m_pageScroll) {
            settleLayouts();
            QScrollBar *bar = m_pageScroll->verticalScrollBar();
            // The new body may be shorter: an offset of 1800 on a page that now scrolls to 1200
            // ends at 1200.
            const int target = std::clamp(remembered, bar->minimum(), bar->maximum());
            if (std::abs(bar->value() - target) > 0)
                bar->setValue(target);
        }
        // Sent even when the offset did not have to move or there is no scroll area left, so a
        // listener can rely on it for the latest change.
        Q_EMIT bodySettled();
    });
}
