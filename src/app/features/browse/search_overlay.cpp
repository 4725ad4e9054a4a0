/*
 * Builds the search page: the query bar, the two result tabs, the actor pill and the stacked
 * result lists. User actions leave as signals, and what the page shows comes back through
 * SearchOverlayScaffold::setState, so a click on a tab or on the pill's delete button changes
 * nothing until the owner answers with a new state. The query text is the exception: it lives in
 * the field itself, drives the clear button directly, and is read by setState to tell the actor
 * list whether the query is blank.
 */
#include "features/browse/search_overlay.h"

#include "core/theme.h"
#include "core/utils.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/text_bounds.h"
#include "shared/text_direction.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int kTabAnimationMs = 180;
const QColor kGradientStart(0xFF3390EC);
const QColor kGradientMiddle(0xFF60A5FA);
const QColor kGradientEnd(0xFF8B5CF6);

QColor mix(const QColor &a, const QColor &b, double t)
{
    // Each channel moves in a straight line, alpha included: t = 0 gives a, t = 1 gives b. For the
    // tab ink, alpha runs from 170 to 255 and is about 213 halfway. t has to stay within 0 to 1,
    // as fromRgbF expects channels in that range.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
} // namespace

// Filters button

SearchFiltersButton::SearchFiltersButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("search-filters-button"));
    setToolTip(QStringLiteral("فیلترها"));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
}

void SearchFiltersButton::setCount(int count)
{
    // setState passes the count on each call, so an unchanged one returns before asking for a
    // repaint.
    if (count == m_count)
        return;
    m_count = count;
    update();
}

QString SearchFiltersButton::badgeText() const
{
    // Zero or less gives empty text, which paintEvent takes as the sign to draw no badge.
    return m_count > 0 ? faDigits(m_count) : QString();
}

void SearchFiltersButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, isDown() ? 40 : 24));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    paintIcon(painter, AppIcon::Settings, QRectF(10, 10, 20, 20), QColor(255, 255, 255, 230),
              layoutDirection() == Qt::RightToLeft);
    paintFocusRing(painter, this, QRectF(rect()), width() / 2.0);
    const QString badge = badgeText();
    if (badge.isEmpty())
        return;
    QFont font = Theme::font(Theme::TextStyle::LabelSmall, QFont::Bold);
    font.setPixelSize(10);
    // The badge is at least as wide as it is high, so a 6 px digit gives a 16 px circle, while 20
    // px of text gives a 28 px pill. The box is set from the right edge, so a longer count grows
    // to the left.
    const int side = std::max(16, QFontMetrics(font).horizontalAdvance(badge) + 8);
    const QRectF box(width() - side - 1, 1, side, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::kPrimary));
    painter.drawRoundedRect(box, 8, 8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, badge);
}

// Query field

SearchQueryEdit::SearchQueryEdit(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("search-query-field"));
    setFrame(false);
    setPlaceholderText(QStringLiteral("جست‌وجوی فیلم، سریال، ژانر یا بازیگر"));
    setLayoutDirection(Qt::RightToLeft);
    followTextDirection(this);
    setFont(Theme::font(Theme::TextStyle::BodyLarge));
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: white; }"));
    setMinimumHeight(40);
}

void SearchQueryEdit::keyPressEvent(QKeyEvent *event)
{
    // Both the main and the keypad key end here. QLineEdit never sees them, so its own
    // returnPressed is not emitted for them and listeners have to use submitted.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Q_EMIT submitted();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// Tab button

SearchResultTabButton::SearchResultTabButton(AppIcon icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_fill(new QVariantAnimation(this))
{
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fill->setDuration(kTabAnimationMs);
    m_fill->setStartValue(0.0);
    m_fill->setEndValue(1.0);
    connect(m_fill, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // A click asks; the state decides what is selected.
    connect(this, &QAbstractButton::clicked, this, [this] { setChecked(m_selected); });
}

void SearchResultTabButton::setSelected(bool selected)
{
    // The check state is set even when the fill needs no change, so it can't drift from
    // m_selected.
    m_selected = selected;
    setChecked(selected);
    const double target = selected ? 1.0 : 0.0;
    const bool running = m_fill->state() == QAbstractAnimation::Running;
    // While the fill runs its current value lies in between, so its end value tells where it is
    // heading; at rest the current value does. A repeated call with the same choice therefore
    // doesn't restart the fade.
    if (running ? m_fill->endValue().toDouble() == target : m_fill->currentValue().toDouble() == target)
        return;
    // Read before the key values change, as those changes recompute the current value. A tab
    // deselected when 0.4 filled fades from 0.4 to 0 without a jump, over the full duration.
    const double from = m_fill->currentValue().toDouble();
    m_fill->stop();
    m_fill->setStartValue(from);
    m_fill->setEndValue(target);
    if (isVisible())
        m_fill->start();
    else
        m_fill->setCurrentTime(kTabAnimationMs);
    update();
}

QSize SearchResultTabButton::sizeHint() const
{
    const QFont font = Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold);
    // paintEvent takes 50 from the width: 24 for the sides, 18 for the icon and 8 for the gap. The
    // 56 here leaves the label 6 more than its own advance at the hinted width.
    return {lineAdvance(QFontMetrics(font), text()) + 56, 42};
}

void SearchResultTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = m_fill->currentValue().toDouble();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (t > 0) {
        QLinearGradient gradient(box.topRight(), box.bottomLeft());
        gradient.setColorAt(0, kGradientStart);
        gradient.setColorAt(0.5, kGradientMiddle);
        gradient.setColorAt(1, kGradientEnd);
        // The gradient fades in through the painter's opacity, which must go back to 1 before the
        // icon and label are drawn, or they would fade with it.
        painter.setOpacity(t);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(box, 14, 14);
        painter.setOpacity(1);
    }
    const QColor ink = mix(QColor(255, 255, 255, 170), QColor(Qt::white), t);
    const QFont font = Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold);
    const QFontMetrics metrics(font);
    const int iconSize = 18;
    const int gap = 8;
    const int available = width() - 24 - iconSize - gap;
    // On a very narrow button the room left can be negative, so it is held at zero.
    const QString label = elidedLine(metrics, text(), std::max(0, available));
    const int contentWidth = iconSize + gap + metrics.horizontalAdvance(label);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // This is the leading edge of icon and label taken as one centred block. At width 200 with 100
    // of content, right to left starts at 150: the icon spans 132 to 150 and the label ends at
    // 124. Left to right starts at 50, with the icon up to 68 and the label from 76.
    const qreal startX = rtl ? (width() + contentWidth) / 2.0 : (width() - contentWidth) / 2.0;
    const qreal iconX = rtl ? startX - iconSize : startX;
    paintIcon(painter, m_icon, QRectF(iconX, (height() - iconSize) / 2.0, iconSize, iconSize), ink, rtl);
    painter.setFont(font);
    painter.setPen(ink);
    const qreal textWidth = metrics.horizontalAdvance(label);
    const qreal textX = rtl ? iconX - gap - textWidth : iconX + iconSize + gap;
    painter.drawText(QRectF(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::TextSingleLine, label);
    paintFocusRing(painter, this, box, 14);
}

// Actor pill

ActorFilterPill::ActorFilterPill(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("search-actor-pill"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 6, 4);
    row->setSpacing(6);
    row->addWidget(new IconView(AppIcon::Person, 18, QColor(0xFF60A5FA)));
    m_text = new ElidedLabel;
    m_text->setTextFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
    m_text->setColor(QColor(Qt::white));
    // The label alone stretches, so it gives way to a long name while the icon and delete button
    // keep their size.
    row->addWidget(m_text, 1);
    m_delete = new IconButton(AppIcon::Close, QStringLiteral("حذف فیلتر بازیگر"), this, 28);
    m_delete->setObjectName(QStringLiteral("search-actor-pill-delete"));
    row->addWidget(m_delete);
    connect(m_delete, &QAbstractButton::clicked, this, &ActorFilterPill::deleteRequested);
    // A QWidget subclass without its own painting doesn't draw a style sheet background unless
    // this attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector has to match the object name set above. Naming the pill alone keeps the border
    // and background off its child widgets.
    setStyleSheet(QStringLiteral("#search-actor-pill { background: rgba(77, 166, 255, 0.16);"
                                 " border: 1px solid rgba(96, 165, 250, 0.45); border-radius: 18px; }"));
    setMaximumWidth(420);
}

void ActorFilterPill::setLabel(const QString &label)
{
    // text() returns the label with this prefix, not the bare name passed in.
    m_text->setText(QStringLiteral("آثار ") + label);
}

QString ActorFilterPill::text() const
{
    return m_text->text();
}

QAbstractButton *ActorFilterPill::deleteButton() const
{
    return m_delete;
}

// Scaffold

SearchOverlayScaffold::SearchOverlayScaffold(std::function<QCoro::Task<>()> onRefresh, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("search-overlay"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QVBoxLayout;
    bar->setContentsMargins(12, 10, 12, 8);
    bar->addWidget(buildSearchBar());
    column->addLayout(bar);

    auto *tabs = new QVBoxLayout;
    tabs->setContentsMargins(12, 0, 12, 8);
    tabs->addWidget(buildTabs());
    column->addLayout(tabs);

    m_pill = new ActorFilterPill;
    // Hidden explicitly, so showing the page doesn't show the pill with it; it waits until
    // setState brings an actor label.
    m_pill->hide();
    auto *pillRow = new QHBoxLayout;
    pillRow->setContentsMargins(12, 0, 12, 8);
    pillRow->addWidget(m_pill, 0, Qt::AlignLeading);
    pillRow->addStretch();
    column->addLayout(pillRow);
    connect(m_pill, &ActorFilterPill::deleteRequested, this, &SearchOverlayScaffold::actorFilterCleared);

    // Both lists get the same callback, so a refresh asked for in either runs the same reload.
    m_posts = new SearchPostResults(onRefresh);
    m_actors = new SearchActorResults(onRefresh);
    connect(m_actors, &SearchActorResults::actorChosen, this, &SearchOverlayScaffold::actorChosen);
    auto *results = new QWidget;
    // Both lists stay in the stack, so changing tabs hides one rather than destroying and
    // rebuilding it.
    m_results = new QStackedLayout(results);
    m_results->setContentsMargins(0, 0, 0, 0);
    m_results->addWidget(m_posts);
    m_results->addWidget(m_actors);
    column->addWidget(results, 1);
}

QWidget *SearchOverlayScaffold::buildSearchBar()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(2);
    m_back = new IconButton(AppIcon::ArrowBack, QStringLiteral("بازگشت"));
    m_back->setObjectName(QStringLiteral("search-back-button"));
    m_filters = new SearchFiltersButton;
    m_query = new SearchQueryEdit;
    m_clear = new IconButton(AppIcon::Close, QStringLiteral("پاک کردن"));
    m_clear->setObjectName(QStringLiteral("search-clear-button"));
    // The field starts empty and textChanged fires only on a change, so the first hidden state has
    // to be set here.
    m_clear->hide();
    m_search = new IconButton(AppIcon::Search, QStringLiteral("جست‌وجو"));
    m_search->setObjectName(QStringLiteral("search-submit-button"));
    line->addWidget(m_back);
    line->addWidget(m_filters);
    line->addWidget(m_query, 1);
    // In a right-to-left row the later widget sits further left: clear, then search, read left to right.
    line->addWidget(m_search);
    line->addWidget(m_clear);

    connect(m_back, &QAbstractButton::clicked, this, &SearchOverlayScaffold::backRequested);
    connect(m_filters, &QAbstractButton::clicked, this, &SearchOverlayScaffold::filtersRequested);
    connect(m_clear, &QAbstractButton::clicked, this, &SearchOverlayScaffold::clearRequested);
    connect(m_search, &QAbstractButton::clicked, this, &SearchOverlayScaffold::submitted);
    connect(m_query, &SearchQueryEdit::submitted, this, &SearchOverlayScaffold::submitted);
    // The clear button follows the text itself, before any search runs. Going, it leaves the focus
    // it took with its press to the field, where the user types on.
    connect(m_query, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The focus has to move before the button is hidden, because Qt passes the focus of a
        // widget being hidden to the next one in the focus chain.
        if (text.isEmpty() && m_clear->hasFocus())
            m_query->setFocus(Qt::OtherFocusReason);
        m_clear->setVisible(!text.isEmpty());
    });
    // textEdited fires only for the user's edits, while textChanged also fires for setText. Text
    // set from code thus updates the clear button but isn't reported as typing.
    connect(m_query, &QLineEdit::textEdited, this, &SearchOverlayScaffold::textEdited);

    GlassPanelOptions options;
    options.padding = QMargins(0, 0, 0, 0);
    options.radius = 22;
    options.tint = QColor(15, 23, 42, 190);
    options.blurSigma = 12;
    auto *panel = new GlassPanel(row, options);
    panel->setObjectName(QStringLiteral("search-bar"));
    return panel;
}

QWidget *SearchOverlayScaffold::buildTabs()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("search-result-tabs"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#search-result-tabs { background: rgba(255, 255, 255, 0.05);"
                                      " border: 1px solid rgba(255, 255, 255, 0.08); border-radius: 18px; }"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    m_postsTab = new SearchResultTabButton(AppIcon::Movie, QStringLiteral("فیلم و سریال"));
    m_postsTab->setObjectName(QStringLiteral("search-tab-posts"));
    m_actorsTab = new SearchResultTabButton(AppIcon::Group, QStringLiteral("بازیگران"));
    m_actorsTab->setObjectName(QStringLiteral("search-tab-actors"));
    row->addWidget(m_postsTab, 1);
    row->addWidget(m_actorsTab, 1);
    // This matches the result stack, whose first added widget, the posts list, is its current one
    // until setState says otherwise.
    m_postsTab->setSelected(true);
    m_actorsTab->setSelected(false);
    // A click on the tab that is already selected is reported too, so the receiver must cope with
    // a request for the current tab.
    connect(m_postsTab, &QAbstractButton::clicked, this, [this] { Q_EMIT tabRequested(SearchResultTab::Posts); });
    connect(m_actorsTab, &QAbstractButton::clicked, this, [this] { Q_EMIT tabRequested(SearchResultTab::Actors); });
    return box;
}

QAbstractButton *SearchOverlayScaffold::backButton() const
{
    return m_back;
}

QAbstractButton *SearchOverlayScaffold::clearButton() const
{
    return m_clear;
}

QAbstractButton *SearchOverlayScaffold::searchButton() const
{
    return m_search;
}

SearchResultTabButton *SearchOverlayScaffold::tabButton(SearchResultTab tab) const
{
    return tab == SearchResultTab::Posts ? m_postsTab : m_actorsTab;
}

void SearchOverlayScaffold::setState(const SearchOverlayState &state)
{
    m_filters->setCount(state.activeFilterCount);
    m_postsTab->setSelected(state.tab == SearchResultTab::Posts);
    m_actorsTab->setSelected(state.tab == SearchResultTab::Actors);
    // A missing label and an empty one both hide the pill. The text is set before the pill is
    // shown, so it doesn't appear with the previous actor.
    const bool pill = state.actorLabel && !state.actorLabel->isEmpty();
    if (pill)
        m_pill->setLabel(*state.actorLabel);
    m_pill->setVisible(pill);
    // Both lists take the state even though one is hidden, so the other tab is up to date when it
    // comes to the front.
    m_posts->setState(state.loading, state.loadingMore, state.error, state.posts, state.postsRevision);
    // Blankness comes from the field at this moment, not from the state, so a text change reaches
    // the actor list only with the next setState. A query of spaces counts as blank.
    m_actors->setState(m_query->text().trimmed().isEmpty(), state.actorLoading, state.actorLoadingMore,
                       state.actorError, state.actors, state.actorsRevision);
    // The two lists have different pointer types, so one is cast to QWidget to give the
    // conditional a common type.
    m_results->setCurrentWidget(state.tab == SearchResultTab::Posts ? static_cast<QWidget *>(m_posts) : m_actors);
}

void SearchOverlayScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show takes the focus. A page shown again, for instance after being hidden,
    // leaves the focus alone instead of pulling it back to the query field.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_query->setFocus(Qt::OtherFocusReason);
    }
}
