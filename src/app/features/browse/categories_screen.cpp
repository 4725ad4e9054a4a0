/*
 * Builds the categories page: a hero with a film or series switch, a grid of shortcuts for the
 * chosen kind, and a grid of genre cards with pictures. Changing the kind rebuilds only the
 * shortcuts; the genre cards come from a cached and a live load that a panel shows, and a pull or
 * the panel's own retry starts both again. Shortcuts and cards end in the same openBrowse service,
 * each filling in a filter set of its own. Most drawing is done by hand, with left and right
 * swapped for right-to-left layouts.
 */
#include "features/browse/categories_screen.h"

#include "core/theme.h"
#include "features/browse/catalogue_tiles.h"
#include "features/browse/open_browse.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/network_image.h"
#include "shared/pull_to_refresh.h"
#include "shared/scroll_content.h"
#include "shared/text_bounds.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Theme;

namespace {

constexpr int kSwitchHeight = 46;
constexpr int kStackedGap = 18;

// One segment of the kind switch: tinted with the accent when chosen, no check mark.
class KindSegment : public QAbstractButton {
public:
    KindSegment(AppIcon icon, const QString &label, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(TextStyle::LabelLarge, QFont::Bold));
        setMinimumHeight(kSwitchHeight);
    }
    // Text plus a 20 pixel icon, an 8 pixel gap and 36 pixels of side room; paintEvent uses the
    // same icon and gap sizes.
    QSize sizeHint() const override { return {lineAdvance(fontMetrics(), text()) + 20 + 8 + 36, kSwitchHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Pulled in by a pixel so the border, which is drawn centred on the edge, is not cut by
        // the widget's bounds.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(white(0.10), 1));
        p.setBrush(isChecked() ? withAlpha(color(kPrimary), 0.24) : white(0.04));
        p.drawRoundedRect(box, 14, 14);
        const int textWidth = lineAdvance(fontMetrics(), text());
        const int total = 20 + 8 + textWidth;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Icon and text are centred as one group. At width 200 with 60 pixels of text the group is
        // 88 wide and starts at 56: the icon takes 56 to 76 and the text 84 to 144. Right-to-left,
        // the text takes 56 to 116 and the icon 124 to 144.
        const qreal start = (width() - total) / 2.0;
        const QRectF iconBox(rtl ? start + textWidth + 8 : start, (height() - 20) / 2.0, 20, 20);
        const QRectF textBox(rtl ? start : start + 28, 0, textWidth, height());
        const QColor ink = isChecked() ? QColor(Qt::white) : color(kOnSurfaceMuted);
        paintIcon(p, m_icon, iconBox, ink, rtl);
        p.setPen(ink);
        p.drawText(textBox, Qt::AlignCenter, cutText(text(), kLongestLine));
        paintFocusRing(p, this, box, 14);
    }

private:
    AppIcon m_icon;
};

// The rounded blue-to-violet tile of the hero's title block.
class CompassTile : public QWidget {
public:
    explicit CompassTile(QWidget *parent) : QWidget(parent) { setFixedSize(58, 58); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accentGradient(QPointF(0, 0), QPointF(width(), height())));
        p.drawRoundedRect(rect(), 18, 18);
        paintIcon(p, AppIcon::Explore, QRectF(15, 15, 28, 28), Qt::white);
    }
};

// What a genre card shows over its picture: the shade, the titles and the round arrow badge.
class GenreCardShade : public QWidget {
public:
    GenreCardShade(QString genre, QString poster, bool hasImage, QWidget *parent)
        : QWidget(parent), m_genre(std::move(genre)), m_poster(std::move(poster)), m_hasImage(hasImage)
    {
        // The shade covers the whole face, so mouse events have to pass through it to reach what
        // lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 22, 22);
        // The fills below are plain rectangles; this clip gives them the card's rounded corners.
        p.setClipPath(clip);
        // Without a picture the shade paints its own background, since nothing else fills the
        // face.
        if (!m_hasImage) {
            QLinearGradient fill(0, 0, width(), 0);
            fill.setColorAt(0, QColor(0xFF1E3A8A));
            fill.setColorAt(1, QColor(0xFF0F172A));
            p.fillRect(rect(), fill);
        }
        QLinearGradient shade(0, 0, 0, height());
        // Clear down to a quarter of the height, then darkening towards the bottom, where the
        // titles need contrast. On a card 174 high it begins at about 43.
        shade.setColorAt(0.25, QColor(0, 0, 0, 0));
        shade.setColorAt(1, black(0.9));
        p.fillRect(rect(), shade);

        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF badge(rtl ? 12 : width() - 42, height() - 11 - 30, 30, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.16));
        p.drawEllipse(badge);
        paintIcon(p, AppIcon::ArrowBack, badge.adjusted(7, 7, -7, -7), Qt::white, rtl);

        const QFont genreFont = [] {
            QFont f = Theme::font(TextStyle::TitleMedium, QFont::Black);
            f.setPixelSize(16);
            return f;
        }();
        QFont posterFont = Theme::font(TextStyle::LabelSmall);
        posterFont.setPixelSize(10);
        // Leaves out 12 pixels at each side, the 30 pixel badge and an 8 pixel gap. On a card 200
        // wide, 138 remain: left-to-right the text ends at 150 and the badge starts at 158.
        const qreal textWidth = width() - 24 - 30 - 8;
        const qreal textLeft = rtl ? 12 + 30 + 8 : 12;
        const int genreHeight = QFontMetrics(genreFont).height();
        // Includes the 3 pixel gap between the two titles. With no poster title it is 0, and the
        // genre drops to the bottom edge of the text area.
        const int posterHeight = m_poster.isEmpty() ? 0 : QFontMetrics(posterFont).height() + 3;
        const qreal bottom = height() - 11;
        const QRectF genreBox(textLeft, bottom - posterHeight - genreHeight, textWidth, genreHeight);
        p.setFont(genreFont);
        const QString genre = elidedLine(QFontMetrics(genreFont), m_genre, int(textWidth));
        p.setPen(black(0.6));
        p.drawText(genreBox.translated(0, 1), Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute, genre);
        p.setPen(Qt::white);
        p.drawText(genreBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, genre);
        if (!m_poster.isEmpty()) {
            p.setFont(posterFont);
            p.setPen(QColor(0xFFCBD5E1));
            const QRectF posterBox(textLeft, bottom - posterHeight + 3, textWidth, posterHeight - 3);
            // The poster title is laid out left-to-right whatever the page's direction, while
            // AlignAbsolute keeps the side chosen here from being mirrored.
            p.setLayoutDirection(Qt::LeftToRight);
            p.drawText(posterBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                       elidedLine(QFontMetrics(posterFont), m_poster, int(textWidth)));
        }
    }

private:
    QString m_genre;
    QString m_poster;
    bool m_hasImage;
};

// The card's face: the picture and the shade over it, both filling it.
class GenreCardFace : public QWidget {
public:
    // Stays null for a card without a picture, so resizeEvent tests it. Both children must be set
    // before the face is first resized, as only a resize gives them their geometry.
    AppNetworkImage *image = nullptr;
    QWidget *shade = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (image)
            image->setGeometry(rect());
        if (shade)
            shade->setGeometry(rect());
    }
};

QWidget *shortcutCard(const CategoryShortcut &shortcut, std::function<void()> onTap)
{
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    auto *square = new QWidget;
    square->setFixedSize(46, 46);
    square->setStyleSheet(QStringLiteral("background: rgba(77,166,255,0.16); border-radius: 14px;"));
    auto *squareBox = new QHBoxLayout(square);
    squareBox->setContentsMargins(0, 0, 0, 0);
    squareBox->addWidget(new IconView(shortcut.icon, 24, color(kLightAccent)), 0, Qt::AlignCenter);
    box->addWidget(square);
    auto *label = new ElidedLabel(shortcut.label);
    label->setObjectName(QStringLiteral("category-shortcut-label"));
    label->setTextFont(Theme::font(TextStyle::TitleMedium, QFont::Bold));
    box->addWidget(label, 1);
    box->addWidget(new IconView(AppIcon::ChevronEnd, 18, color(kOnSurfaceMuted)));
    GlassPanelOptions options;
    options.radius = 20;
    options.padding = QMargins(14, 0, 14, 0);
    options.onTap = std::move(onTap);
    auto *card = new GlassPanel(row, options);
    card->setObjectName(QStringLiteral("category-shortcut"));
    card->setProperty("label", shortcut.label);
    return card;
}

QWidget *greyLine(const QString &text)
{
    auto *label = new ElidedLabel(text);
    label->setTextFont(Theme::font(TextStyle::BodyMedium));
    label->setColor(color(kOnSurfaceMuted));
    return label;
}

} // namespace

// A shortcut's own type wins: the mini-series one gives "mini_series" for either kind. An empty
// type falls back to the kind's general one.
QString CategoryShortcut::initialType(CategoryContentKind kind) const
{
    if (!type.isEmpty())
        return type;
    return kind == CategoryContentKind::movies ? QStringLiteral("movie") : QStringLiteral("tv_show");
}

const QList<CategoryShortcut> &categoryShortcuts(CategoryContentKind kind)
{
    // Built once and kept for the program's life, so the returned reference stays valid after the
    // call.
    static const QList<CategoryShortcut> movies = {
        {QStringLiteral("همه فیلم‌ها"), AppIcon::Movie, {}, {}, false, false},
        {QStringLiteral("دوبله فارسی"), AppIcon::RecordVoiceOver, {}, {}, true, false},
        {QStringLiteral("۲۵۰ فیلم برتر"), AppIcon::WorkspacePremium, {}, {}, false, true},
        {QStringLiteral("به‌زودی"), AppIcon::Upcoming, {}, QStringLiteral("coming_soon"), false, false},
    };
    static const QList<CategoryShortcut> series = {
        {QStringLiteral("همه سریال‌ها"), AppIcon::Tv, {}, {}, false, false},
        {QStringLiteral("مینی‌سریال"), AppIcon::VideoLibrary, QStringLiteral("mini_series"), {}, false, false},
        {QStringLiteral("دوبله فارسی"), AppIcon::RecordVoiceOver, {}, {}, true, false},
        {QStringLiteral("۲۵۰ سریال برتر"), AppIcon::WorkspacePremium, {}, {}, false, true},
    };
    return kind == CategoryContentKind::movies ? movies : series;
}

// The switch only reports a click through onChanged; the screen decides what changes. The hero is
// placed by hand in arrange(), because its two blocks sit side by side or stacked depending on the
// width.
CategoriesHero::CategoriesHero(CategoryContentKind kind, std::function<void(CategoryContentKind)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_titleBlock = new QWidget(this);
    auto *titleRow = new QHBoxLayout(m_titleBlock);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(14);
    titleRow->addWidget(new CompassTile(m_titleBlock));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto *title = new ElidedLabel(QStringLiteral("چی دوست داری ببینی؟"));
    QFont titleFont = Theme::font(TextStyle::TitleLarge, QFont::Black);
    titleFont.setPixelSize(20);
    title->setTextFont(titleFont);
    texts->addWidget(title);
    texts->addWidget(greyLine(QStringLiteral("از میان فیلم‌ها، سریال‌ها و ژانرهای محبوب انتخاب کن")));
    titleRow->addLayout(texts, 1);

    m_switch = new QWidget(this);
    m_switch->setObjectName(QStringLiteral("category-kind-switch"));
    auto *segments = new QHBoxLayout(m_switch);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(6);
    auto *group = new QButtonGroup(m_switch);
    group->setExclusive(true);
    // The order matters: segment() uses the kind's numeric value as an index into the list filled
    // from this array.
    const std::pair<CategoryContentKind, std::pair<AppIcon, QString>> choices[] = {
        {CategoryContentKind::movies, {AppIcon::Movie, QStringLiteral("فیلم‌ها")}},
        {CategoryContentKind::series, {AppIcon::Tv, QStringLiteral("سریال‌ها")}},
    };
    for (const auto &[value, look] : choices) {
        auto *segment = new KindSegment(look.first, look.second, m_switch);
        // Checked before clicked is connected, and setChecked does not emit clicked anyway, so
        // building the switch never calls onChanged.
        segment->setChecked(value == kind);
        group->addButton(segment);
        segments->addWidget(segment, 1);
        m_segments << segment;
        const CategoryContentKind chosen = value;
        connect(segment, &QAbstractButton::clicked, this, [onChanged, chosen] {
            if (onChanged)
                onChanged(chosen);
        });
    }
}

// Gives null for a value outside the list, which setKind() tests for.
QAbstractButton *CategoriesHero::segment(CategoryContentKind kind) const
{
    return m_segments.value(int(kind));
}

// Must agree with arrange(). With a title block 58 high, the stacked form takes 58 + 18 + 46 = 122
// pixels and the side-by-side form 58.
int CategoriesHero::heightForWidth(int width) const
{
    const int title = std::max(58, m_titleBlock->sizeHint().height());
    if (width >= kSideBySideWidth)
        return std::max(title, kSwitchHeight);
    return title + kStackedGap + kSwitchHeight;
}

QSize CategoriesHero::sizeHint() const
{
    const int w = width() > 0 ? width() : 800;
    return {w, heightForWidth(w)};
}

void CategoriesHero::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void CategoriesHero::arrange()
{
    const int w = width();
    m_stacked = w < kSideBySideWidth;
    const int title = std::max(58, m_titleBlock->sizeHint().height());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_stacked) {
        m_titleBlock->setGeometry(0, 0, w, title);
        m_switch->setGeometry(0, title + kStackedGap, w, kSwitchHeight);
        return;
    }
    // At least 300 wide, or more if the segments ask for it, but never over half the hero. At
    // width 800 with a hint of 260 the switch gets 300 and the title 800 - 300 - 16 = 484.
    const int switchWidth = std::min(w / 2, std::max(300, m_switch->sizeHint().width()));
    const int row = std::max(title, kSwitchHeight);
    const int titleWidth = w - switchWidth - 16;
    // Each block is centred vertically in the row: with a row 58 high the 46 pixel switch sits at
    // y 6. Right-to-left puts the title on the right and the switch on the left.
    m_titleBlock->setGeometry(rtl ? w - titleWidth : 0, (row - title) / 2, titleWidth, title);
    m_switch->setGeometry(rtl ? 0 : w - switchWidth, (row - kSwitchHeight) / 2, switchWidth, kSwitchHeight);
}

// Nests the face in a glass panel that fills the card. The card's geometry is not set straight by
// the grid: it gets a slot, and place() scales that slot by the hover animation's current value.
GenrePosterCard::GenrePosterCard(GenreCardData data, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_data(std::move(data))
{
    setObjectName(QStringLiteral("genre-card"));
    setCursor(Qt::PointingHandCursor);
    auto *face = new GenreCardFace;
    const QString url = imageUrl();
    if (!url.isEmpty()) {
        // Created before the shade, since later siblings are stacked on top; the other way round
        // the picture would hide the titles.
        auto *image = new AppNetworkImage(face);
        image->setObjectName(QStringLiteral("genre-card-image"));
        image->setPlaceholderColor(QColor(0xFF111827));
        image->setSingleDimension(true);
        image->setCornerRadius(22);
        image->setUrl(url);
        face->image = image;
    }
    // Told whether a picture address exists, not whether the picture has loaded. A card without a
    // poster gets an empty second title.
    face->shade = new GenreCardShade(m_data.genre.title(), m_data.poster ? m_data.poster->title() : QString(),
                                     !url.isEmpty(), face);
    face->shade->setObjectName(QStringLiteral("genre-card-shade"));
    GlassPanelOptions options;
    options.radius = 22;
    options.padding = QMargins();
    options.onTap = std::move(onTap);
    m_panel = new GlassPanel(face, options, this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_panel);

    m_hover = new QVariantAnimation(this);
    m_hover->setDuration(kHoverMs);
    m_hover->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the scale first, because place() reads it and animateTo() starts
    // from it.
    connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toReal();
        place();
    });
}

// Empty when the genre has no poster, in which case the constructor makes no image widget at all.
QString GenrePosterCard::imageUrl() const
{
    return m_data.poster ? m_data.poster->image(QStringLiteral("post_thumbnail")) : QString();
}

// Takes the place of setGeometry for the grid. The unscaled rectangle is kept, so a resize during
// a hover still scales from the right size.
void GenrePosterCard::setSlot(const QRect &slot)
{
    m_slot = slot;
    place();
}

void GenrePosterCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    animateTo(kHoverScale);
}

void GenrePosterCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    animateTo(1.0);
}

void GenrePosterCard::animateTo(qreal scale)
{
    m_hover->stop();
    // Starts from the scale shown now rather than from an end value, so a pointer leaving halfway
    // through the growth shrinks the card without a jump.
    m_hover->setStartValue(m_scale);
    m_hover->setEndValue(scale);
    m_hover->start();
}

void GenrePosterCard::place()
{
    // Grows around the slot's centre, over the grid's gaps.
    const QSizeF size = QSizeF(m_slot.size()) * m_scale;
    // QRectF gives the true centre, while QRect::center() rounds to whole pixels. A 200 by 100
    // slot at scale 1.1 becomes 220 by 110, reaching 10 pixels further at each side and 5 above
    // and below.
    const QPointF centre = QRectF(m_slot).center();
    // A grown card overlaps its neighbours and has to be above them in the stacking order.
    if (m_scale > 1.0)
        raise();
    setGeometry(QRectF(centre - QPointF(size.width(), size.height()) / 2, size).toRect());
}

CategoriesScreen::CategoriesScreen(QWidget *parent) : CategoriesScreen(CategoriesScreenServices{}, parent) {}

CategoriesScreen::CategoriesScreen(CategoriesScreenServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("categories-screen"));
    // Filled in only when the caller gave none, so openShortcut() and openGenre() can call it
    // without a test.
    if (!m_services.openBrowse)
        m_services.openBrowse = [](QWidget *context, const BrowseFilters &filters) { openBrowse(context, filters); };

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    // The wide bottom margin leaves room to scroll the last cards well clear of the page's lower
    // edge.
    column->setContentsMargins(18, 18, 18, 120);
    column->setSpacing(0);

    m_hero = new CategoriesHero(m_kind, [this](CategoryContentKind kind) { setKind(kind); });
    GlassPanelOptions heroOptions;
    heroOptions.radius = 28;
    heroOptions.padding = QMargins(20, 20, 20, 20);
    column->addWidget(new GlassPanel(m_hero, heroOptions));
    column->addSpacing(22);

    m_shortcuts = new CatalogueTileGrid(&CategoriesScreen::shortcutColumnsFor, [](int) { return 86; });
    m_shortcuts->setObjectName(QStringLiteral("category-shortcuts"));
    column->addWidget(m_shortcuts);
    // Needs m_shortcuts and m_kind in place, and adds the first set of tiles through the path
    // setKind() uses later.
    fillShortcuts();
    column->addSpacing(30);
    column->addWidget(new SectionHeader(QStringLiteral("ژانرها")));
    column->addSpacing(4);
    column->addWidget(greyLine(QStringLiteral("دنیای مورد علاقه‌ات را انتخاب کن")));
    column->addSpacing(12);

    // Both loads are started before the panel exists, as its constructor takes them; refresh()
    // later replaces the pair.
    m_cachedGenres = SharedFuture<std::optional<GenreCards>>(loadCachedGenres());
    m_liveGenres = startLiveGenres();
    // Turns a set of cards into a new grid. The screen is captured by pointer, so the panel that
    // keeps this function must not outlive it; m_genreGrid then points at the grid built last.
    auto builder = [this](QWidget *parent, const GenreCards &cards) -> QWidget * {
        auto *grid = new CatalogueTileGrid(&CategoriesScreen::genreColumnsFor, &CategoriesScreen::genreCardHeightFor, 12, parent);
        grid->setObjectName(QStringLiteral("genre-grid"));
        // The cast holds because the loop below adds nothing but GenrePosterCard tiles; another
        // widget type in this grid would break it. Going through setSlot lets the card keep its
        // hover scale when the grid is arranged.
        grid->setPlace([](QWidget *tile, const QRect &rect) { static_cast<GenrePosterCard *>(tile)->setSlot(rect); });
        for (const GenreCardData &card : cards) {
            // Copied so the tap handler owns its genre and does not refer to the card list, which
            // may be gone by the time of a tap.
            const Resource genre = card.genre;
            grid->addTile(new GenrePosterCard(card, [this, genre] { openGenre(genre); }));
        }
        m_genreGrid = grid;
        return grid;
    };
    auto loading = [](QWidget *parent) -> QWidget * {
        auto *area = new QWidget(parent);
        area->setFixedHeight(180);
        auto *centre = new QVBoxLayout(area);
        centre->addWidget(new ProgressSpinner(36, area), 0, Qt::AlignCenter);
        return area;
    };
    m_genrePanel = new CachedFuturePanel<GenreCards>(m_cachedGenres, m_liveGenres, builder,
                                                    [this] { spawn(refresh()); }, loading);
    m_genrePanel->setObjectName(QStringLiteral("genre-panel"));
    column->addWidget(m_genrePanel);
    column->addStretch(1);
    QScrollArea *scroll = seeThroughScrollArea(list);

    auto *body = new QWidget;
    auto *bodyBox = new QVBoxLayout(body);
    bodyBox->setContentsMargins(0, 0, 0, 0);
    // The pull awaits the coroutine returned by refresh(), whereas the panel's callback above
    // starts one without waiting for it.
    m_pull = new PullToRefresh(scroll, [this]() -> QCoro::Task<> { return refresh(); });
    bodyBox->addWidget(m_pull);
    AppPageOptions options;
    options.showSearch = true;
    auto *page = new AppPage(QStringLiteral("دسته‌بندی‌ها"), body, options, this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(page);
}

// The width is the grid's own, not the window's: 1100 gives four columns, 1099 two, and 619 one.
int CategoriesScreen::shortcutColumnsFor(int width)
{
    return width >= 1100 ? 4 : width >= 620 ? 2 : 1;
}

int CategoriesScreen::genreColumnsFor(int width)
{
    return width >= 1250 ? 5 : width >= 900 ? 4 : width >= 560 ? 3 : 2;
}

// Changes at 560, the same width at which genreColumnsFor goes from two columns to three.
int CategoriesScreen::genreCardHeightFor(int width)
{
    return width < 560 ? 154 : 174;
}

// Reached from a click on the switch and open to other callers. A click on the segment already
// chosen still arrives here, and the early return spares the shortcuts a rebuild.
void CategoriesScreen::setKind(CategoryContentKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // Changes nothing after a click, which has already checked the segment, but brings the switch
    // into line when the kind is set from elsewhere. The exclusive group unchecks the other one.
    if (QAbstractButton *segment = m_hero->segment(kind))
        segment->setChecked(true);
    fillShortcuts();
}

void CategoriesScreen::fillShortcuts()
{
    // The grid only forgets its tiles, so they are deleted here first. Its list holds dangling
    // pointers until clearTiles() runs, so nothing between the two may arrange the grid.
    for (QWidget *tile : m_shortcuts->tiles())
        delete tile;
    m_shortcuts->clearTiles();
    // The handler keeps its own copy of the shortcut, while openShortcut() reads the kind at the
    // time of the tap.
    for (const CategoryShortcut &shortcut : categoryShortcuts(m_kind))
        m_shortcuts->addTile(shortcutCard(shortcut, [this, shortcut] { openShortcut(shortcut); }));
}

void CategoriesScreen::openShortcut(const CategoryShortcut &shortcut)
{
    BrowseFilters filters;
    filters.initialType = shortcut.initialType(m_kind);
    filters.status = shortcut.status;
    filters.dubbedOnly = shortcut.dubbedOnly;
    filters.top250Imdb = shortcut.top250Imdb;
    m_services.openBrowse(this, filters);
}

void CategoriesScreen::openGenre(const Resource &genre)
{
    BrowseFilters filters;
    filters.genre = genre;
    m_services.openBrowse(this, filters);
}

SharedFuture<GenreCards> CategoriesScreen::startLiveGenres()
{
    // The panel reports a failure; nobody else needs to hear of it.
    return SharedFuture<GenreCards>(loadGenres(m_posterStore));
}

// Starts both loads again, hands them to the panel together and completes when the live one ends,
// which is how long the pull lasts.
QCoro::Task<> CategoriesScreen::refresh()
{
    m_cachedGenres = SharedFuture<std::optional<GenreCards>>(loadCachedGenres());
    m_liveGenres = startLiveGenres();
    m_genrePanel->setFutures(m_cachedGenres, m_liveGenres);
    // A copy of its own, because another refresh during the wait replaces m_liveGenres.
    SharedFuture<GenreCards> live = m_liveGenres;
    try {
        // Nothing after this wait touches the screen, so keep it last if the function grows, or
        // guard the screen first.
        co_await live;
    } catch (...) {
        // The panel shows the failure, or keeps the cards it has.
    }
}
