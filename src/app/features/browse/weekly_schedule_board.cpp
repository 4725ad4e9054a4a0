/*
 * Lays a week out as seven day columns, Saturday at the right, each showing its first titles and a
 * count of the rest. weeklyScheduleGroups reads the airing day from each post's JSON and matches
 * it against weeklyScheduleDays, whose order also decides where each column stands. The columns
 * sit in a plain row without a layout: arrange places them on every resize, while heightForWidth
 * works out the same height in advance for the parent's layout. These two repeat each other's
 * sums, so a change to paddings or spacings belongs in both. From kWideWidth up the columns share
 * the width; below it they have a set width and scroll sideways.
 */
#include "features/browse/weekly_schedule_board.h"

#include "core/json.h"
#include "core/theme.h"
#include "core/utils.h"
#include "features/detail/open_details.h"
#include "shared/controls.h"
#include "shared/flow_layout.h"
#include "shared/layout.h"
#include "shared/network_image.h"
#include "shared/scroll_content.h"
#include "shared/text_bounds.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Theme;

namespace {

// The zero width non-joiner, an invisible character that Persian spelling puts inside words such
// as the name of Tuesday, and that typed text often lacks or replaces with a space.
constexpr QChar kJoiner(0x200C);

// Only for comparing, not for display. The final trim takes off other white space at the ends,
// such as a line break; inside the text only joiners and plain spaces are removed.
QString withoutJoinersAndSpaces(QString text)
{
    text.remove(kJoiner);
    text.remove(QLatin1Char(' '));
    return text.trimmed();
}

// Reads "streaming_day" inside "fast_meta" and gives an empty string when either is missing or of
// no use, which leaves the post off the board.
QString streamingDay(const Resource &post)
{
    const Json &json = post.json();
    if (!json.is_object())
        return {};
    const auto meta = json.find("fast_meta");
    if (meta == json.end() || !meta->is_object())
        return {};
    const auto day = meta->find("streaming_day");
    if (day == meta->end() || day->is_null())
        return {};
    // Asking the JSON library for a string throws on any other type, so only real text is read
    // that way. Anything else becomes its JSON text: the number 3 gives "3", which matches no day
    // name.
    if (day->is_string())
        return QString::fromStdString(day->get<std::string>());
    return QString::fromStdString(day->dump());
}

// The pixel size takes the place of the size that comes with the text style; the rest of the style
// is kept.
QFont sized(TextStyle style, int px, QFont::Weight weight)
{
    QFont f = font(style, weight);
    f.setPixelSize(px);
    return f;
}

// Returned without a parent; the layout it is added to gives it one.
ElidedLabel *label(const QString &text, const QFont &font, const QColor &color, Qt::Alignment alignment)
{
    auto *out = new ElidedLabel(text);
    out->setTextFont(font);
    out->setColor(color);
    out->setAlignment(alignment);
    return out;
}

// The "today" pill on the accent gradient.
class TodayPill : public QWidget {
public:
    TodayPill()
    {
        setObjectName(QStringLiteral("weekly-today"));
        setFont(sized(TextStyle::LabelSmall, 11, QFont::Black));
        // Needs the font set above, since fontMetrics() measures with the widget's own font. The
        // 18 is 9 on each side of the text, and the height of 22 makes the radius of 11 in
        // paintEvent a full half circle.
        setFixedSize(lineAdvance(fontMetrics(), text()) + 18, 22);
    }
    // Shared by the constructor and paintEvent, so the width measured is that of the text drawn.
    static QString text() { return QStringLiteral("امروز"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accentGradient(QPointF(0, 0), QPointF(width(), 0)));
        p.drawRoundedRect(rect(), 11, 11);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Fills a day without titles. The fixed height gives such a column some body, and the stretches
// above and below keep the icon and text in the middle.
class WeeklyEmptyState : public QWidget {
public:
    WeeklyEmptyState()
    {
        setObjectName(QStringLiteral("weekly-empty"));
        setFixedHeight(360);
        auto *column = new QVBoxLayout(this);
        column->addStretch(1);
        column->addWidget(new IconView(AppIcon::DarkMode, 28, color(kOnSurfaceMuted)), 0, Qt::AlignCenter);
        column->addSpacing(10);
        auto *text = label(QStringLiteral("فعلا پخشی ثبت نشده"), sized(TextStyle::BodySmall, 12, QFont::ExtraBold),
                           color(kOnSurfaceMuted), Qt::AlignCenter);
        text->setObjectName(QStringLiteral("weekly-empty-text"));
        column->addWidget(text);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(white(0.06), 1));
        p.setBrush(white(0.03));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

// One title in a day column: the row runs right to left, so the poster added first stands at the
// right with the texts to its left. The returned panel has no parent until the column's layout
// takes it.
QWidget *scheduleItem(const Resource &post)
{
    auto *row = new QWidget;
    row->setLayoutDirection(Qt::RightToLeft);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    auto *poster = new AppNetworkImage;
    poster->setFixedSize(58, 78);
    poster->setLayoutSize(58, 78);
    poster->setCacheSize(150, 210);
    poster->setCornerRadius(13);
    poster->setPlaceholderColor(QColor(0xFF111827));
    poster->setUrl(post.poster());
    box->addWidget(poster, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *title = label(post.title(), sized(TextStyle::BodyMedium, 13, QFont::Black), QColor(Qt::white),
                        Qt::AlignRight | Qt::AlignTop);
    title->setObjectName(QStringLiteral("weekly-item-title"));
    title->setMaxLines(2);
    title->setTextDirection(Qt::LeftToRight);
    texts->addWidget(title);
    auto *facts = new QWidget;
    auto *flow = new FlowLayout(facts, 7, 5);
    flow->setContentsMargins(0, 0, 0, 0);
    // A rating or year of zero or less adds nothing, so a post with neither keeps an empty facts
    // row.
    if (post.rating() > 0)
        flow->addWidget(new WeeklyRatingBadge(post.rating()));
    if (const qint64 year = post.integer("release_year"); year > 0) {
        auto *yearLabel = label(faDigits(year), sized(TextStyle::BodySmall, 12, QFont::Black), QColor(0xFFCBD5E1),
                                Qt::AlignCenter);
        yearLabel->setObjectName(QStringLiteral("weekly-item-year"));
        flow->addWidget(yearLabel);
    }
    texts->addWidget(facts);
    texts->addStretch(1);
    box->addLayout(texts, 1);

    GlassPanelOptions options;
    options.padding = QMargins(8, 8, 8, 8);
    options.radius = 16;
    options.tint = white(0.04);
    // The tap comes long after this function has returned. The pointer turns null if the row is
    // gone by then, and the post is copied because the reference passed in may no longer be valid.
    const QPointer<QWidget> context(row);
    const Resource shown = post;
    options.onTap = [context, shown] {
        if (context)
            openDetails(context, shown);
    };
    auto *panel = new GlassPanel(row, options);
    panel->setObjectName(QStringLiteral("weekly-item"));
    return panel;
}

} // namespace

// The order is a rule for the whole board: Saturday is 0 and Friday is 6, and the index picks
// today, the group and the column's place. These spellings are also the ones
// normalizePersianWeekday returns, so days can be compared with == afterwards.
const QStringList &weeklyScheduleDays()
{
    static const QStringList days = {
        QStringLiteral("شنبه"),     QStringLiteral("یکشنبه"),   QStringLiteral("دوشنبه"), QStringLiteral("سه\u200Cشنبه"),
        QStringLiteral("چهارشنبه"), QStringLiteral("پنجشنبه"), QStringLiteral("جمعه"),
    };
    return days;
}

// Compares without joiners and spaces on both sides, so Tuesday written with a joiner, with a
// space or as one word gives the same entry of the list. Text that matches no day, empty text
// included, gives an empty string.
QString normalizePersianWeekday(const QString &text)
{
    const QString bare = withoutJoinersAndSpaces(text);
    for (const QString &day : weeklyScheduleDays()) {
        if (bare == withoutJoinersAndSpaces(day))
            return day;
    }
    return {};
}

// Adding 1 and taking the remainder by 7 turns Qt's day number into an index of the list: Saturday
// is 6, giving 7 % 7 = 0; Sunday is 7, giving 1; Friday is 5, giving 6.
QString todayPersianWeekday(const QDateTime &now)
{
    // Qt counts Monday as 1; the board starts on Saturday.
    const int fromSaturday = (now.date().dayOfWeek() + 1) % 7;
    return weeklyScheduleDays().value(fromSaturday);
}

// Returns all seven days in board order, those without titles too, so the board has a column for
// each. Within a day the posts keep the order they came in.
QList<std::pair<QString, QList<Resource>>> weeklyScheduleGroups(const QList<Resource> &posts)
{
    QList<std::pair<QString, QList<Resource>>> groups;
    for (const QString &day : weeklyScheduleDays())
        groups.append({day, {}});
    for (const Resource &post : posts) {
        const QString day = normalizePersianWeekday(streamingDay(post));
        if (day.isEmpty())
            continue;
        // The index is always found, because a day that is not empty is itself an entry of the
        // list.
        groups[weeklyScheduleDays().indexOf(day)].second.append(post);
    }
    return groups;
}

// One decimal is always written, so 7 reads "IMDb 7.0". The size is fixed, and paintEvent fits the
// text to it.
WeeklyRatingBadge::WeeklyRatingBadge(double rating, QWidget *parent)
    : QWidget(parent), m_text(QStringLiteral("IMDb ") + QString::number(rating, 'f', 1))
{
    setObjectName(QStringLiteral("weekly-rating"));
    setFixedSize(58, 20);
}

void WeeklyRatingBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor gold = color(kImdbYellow);
    p.setPen(QPen(withAlpha(gold, 0.24), 1));
    p.setBrush(withAlpha(gold, 0.16));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QFont f = Theme::font(TextStyle::LabelSmall, QFont::Black);
    f.setPointSizeF(10.5);
    f.setPixelSize(11);
    const QRectF inner = QRectF(rect()).adjusted(5, 3, -5, -3);
    const qreal advance = lineAdvance(QFontMetricsF(f), m_text);
    // The space inside is 58 - 10 = 48 wide. Text that takes 60 at 11 pixels gets int(11 * 48 /
    // 60) = 8; rounding down helps it fit, and 6 is the smallest size used.
    if (advance > inner.width())
        f.setPixelSize(std::max(6, int(11 * inner.width() / advance)));
    p.setFont(f);
    p.setPen(gold);
    // Keeps the name to the left of the number even when the application runs right to left.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(inner, Qt::AlignCenter, cutText(m_text, kLongestLine));
}

// m_count is the full number of titles, not the number shown, and is set before the body because
// countText and moreText read it there.
WeeklyDayColumn::WeeklyDayColumn(const QString &day, const QList<Resource> &posts, bool isToday, QWidget *parent)
    : QWidget(parent), m_day(day), m_count(int(posts.size())), m_today(isToday)
{
    setObjectName(QStringLiteral("weekly-day"));
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    // Added first in a row that runs right to left, so the pill stands at the right end, before
    // the day's name.
    if (isToday) {
        head->addWidget(new TodayPill);
        head->addSpacing(7);
    }
    auto *name = label(day, sized(TextStyle::TitleMedium, 16, QFont::Black), QColor(Qt::white), Qt::AlignTrailing | Qt::AlignVCenter);
    name->setObjectName(QStringLiteral("weekly-day-name"));
    head->addWidget(name, 1);
    column->addLayout(head);
    column->addSpacing(4);
    auto *count = label(countText(), sized(TextStyle::BodySmall, 12, QFont::ExtraBold), color(kOnSurfaceMuted),
                        Qt::AlignTrailing | Qt::AlignVCenter);
    count->setObjectName(QStringLiteral("weekly-day-count"));
    column->addWidget(count);
    column->addSpacing(18);
    if (posts.isEmpty())
        column->addWidget(new WeeklyEmptyState);
    // At most kShownItems titles get a widget; moreText speaks for the remainder.
    for (int i = 0; i < std::min<int>(kShownItems, int(posts.size())); ++i) {
        column->addWidget(scheduleItem(posts[i]));
        column->addSpacing(10);
    }
    if (!moreText().isEmpty()) {
        column->addSpacing(2);
        auto *more = label(moreText(), sized(TextStyle::BodySmall, 12, QFont::Bold), color(kOnSurfaceMuted), Qt::AlignCenter);
        more->setObjectName(QStringLiteral("weekly-day-more"));
        column->addWidget(more);
    }
    // The board gives all the columns the height of the tallest, and this keeps the items of a
    // shorter one at the top.
    column->addStretch(1);
}

QString WeeklyDayColumn::countText() const
{
    return m_count == 0 ? QStringLiteral("بدون پخش") : faDigits(m_count) + QStringLiteral(" پخش");
}

// Empty when all titles fit, which the constructor takes as no line at all. With three titles more
// than kShownItems it says +3 in Persian digits.
QString WeeklyDayColumn::moreText() const
{
    if (m_count <= kShownItems)
        return {};
    return QStringLiteral("+") + faDigits(m_count - kShownItems) + QStringLiteral(" عنوان دیگر");
}

// Counts the widgets by the object name set in scheduleItem, so the two must change together. It
// gives the titles shown, which can be fewer than the day has.
int WeeklyDayColumn::itemCount() const
{
    return int(findChildren<QWidget *>(QStringLiteral("weekly-item")).size());
}

void WeeklyDayColumn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 so that the wider pen of today's column, 0.7 on each side of the line, stays
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_today) {
        p.setPen(QPen(color(kPrimary), 1.4));
        p.setBrush(withAlpha(color(kPrimary), 0.14));
    } else {
        p.setPen(QPen(white(0.07), 1));
        p.setBrush(white(0.035));
    }
    p.drawRoundedRect(box, 22, 22);
}

WeeklyScheduleBoard::WeeklyScheduleBoard(QList<Resource> posts, WeeklyClock clock, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("weekly-board"));
    // The height-for-width flag makes a parent layout ask heightForWidth. The fixed vertical
    // policy then holds the board to that answer.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QWidget;
    m_header->setLayoutDirection(Qt::RightToLeft);
    auto *head = new QHBoxLayout(m_header);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(12);
    head->addWidget(label(QStringLiteral("جدول پخش هفتگی سریال‌ها"), sized(TextStyle::HeadlineSmall, 28, QFont::Black),
                          QColor(Qt::white), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter),
                    1);
    head->addWidget(new InfoPill(AppIcon::Circle, QStringLiteral("به‌روزرسانی هفتگی")));
    column->addWidget(m_header);
    column->addSpacing(22);

    // Left to right on purpose: scroll origin at the left end, Saturday placed at the right by hand.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("weekly-days"));
    m_scroll->setLayoutDirection(Qt::LeftToRight);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_row = new QWidget;
    // Worked out once, when the board is built. A given clock replaces the local time, which lets
    // a caller choose the day that is marked.
    const QString today = todayPersianWeekday(clock ? clock() : QDateTime::currentDateTime());
    // The columns are children of the row but in no layout, so they have no proper place until
    // arrange runs.
    for (const auto &[day, titles] : weeklyScheduleGroups(posts))
        m_columns << new WeeklyDayColumn(day, titles, day == today, m_row);
    setSeeThroughContent(m_scroll, m_row);
    column->addWidget(m_scroll);

    GlassPanelOptions options;
    // The same numbers return as plain sums elsewhere: left and right as the 40 in rowWidth and
    // heightForWidth, top and bottom as the 22 and 20 in heightForWidth.
    options.padding = QMargins(20, 22, 20, 20);
    options.radius = 32;
    // Placed by hand: a layout of its own would answer for the board's height instead of
    // heightForWidth.
    m_panel = new GlassPanel(content, options, this);
}

QSize WeeklyScheduleBoard::sizeHint() const
{
    const int w = width() > 0 ? width() : 1280;
    return {w, heightForWidth(w)};
}

// Expects the width inside the panel, not the board's own. In the wide case six gaps part the
// seven columns, and the division drops up to 6 pixels that arrange spreads out again. Below that,
// 700 gives columns of 210 and 699 gives 188.
int WeeklyScheduleBoard::columnWidthFor(int width)
{
    if (width >= kWideWidth)
        return (width - 6 * kGap) / 7;
    return width >= 700 ? 210 : 188;
}

// Takes off the panel's padding of 20 on each side, so a board 1000 wide has 960 for its row, and
// never goes below zero.
int WeeklyScheduleBoard::rowWidth() const
{
    return std::max(0, width() - 40);
}

bool WeeklyScheduleBoard::isWide() const
{
    return rowWidth() >= kWideWidth;
}

bool WeeklyScheduleBoard::isThumbAlwaysShown() const
{
    return m_scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

// Adds up from the top: padding 22, header, spacing 22, the tallest column, 10 under the columns,
// the scroll bar if there is one, padding 20. With a header of 40, columns of 500 and a bar of 12
// that is 626. It must agree with arrange, or the row would be cut off or leave a gap.
int WeeklyScheduleBoard::heightForWidth(int width) const
{
    const int inner = std::max(0, width - 40);
    const int columnWidth = columnWidthFor(inner);
    int rowHeight = WeeklyDayColumn::kMinimumHeight;
    // heightForWidth gives -1 for a widget whose layout does not depend on width; the size hint
    // stands in then.
    for (WeeklyDayColumn *day : m_columns)
        rowHeight = std::max(rowHeight, day->heightForWidth(columnWidth) > 0 ? day->heightForWidth(columnWidth)
                                                                               : day->sizeHint().height());
    const int bar = inner >= kWideWidth ? 0 : m_scroll->horizontalScrollBar()->sizeHint().height();
    return 22 + m_header->sizeHint().height() + 22 + rowHeight + 10 + bar + 20;
}

void WeeklyScheduleBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Does the work of a layout for the panel, the row and the columns. It runs on every resize, since
// the width decides both the size of the columns and whether they scroll.
void WeeklyScheduleBoard::arrange()
{
    m_panel->setGeometry(rect());
    const int inner = rowWidth();
    const int columnWidth = columnWidthFor(inner);
    int rowHeight = WeeklyDayColumn::kMinimumHeight;
    for (WeeklyDayColumn *day : m_columns)
        rowHeight = std::max(rowHeight, day->heightForWidth(columnWidth) > 0 ? day->heightForWidth(columnWidth)
                                                                               : day->sizeHint().height());
    const bool wide = inner >= kWideWidth;
    // Wide, the columns share the width exactly; their edges are rounded one by one.
    const qreal exact = wide ? (inner - 6.0 * kGap) / 7 : columnWidth;
    const int total = wide ? inner : 7 * columnWidth + 6 * kGap;
    // The extra 10 leaves room between the columns and the scroll bar.
    m_row->resize(total, rowHeight + 10);
    for (int i = 0; i < m_columns.size(); ++i) {
        // Counts from the right: column 0, Saturday, ends at total, and column 6 begins at 0. Both
        // edges are rounded from their exact places, not added up from rounded widths, so errors
        // do not pile up and wide columns differ by a pixel at most.
        const int right = qRound(total - i * (exact + kGap));
        const int left = qRound(total - i * (exact + kGap) - exact);
        m_columns[i]->setGeometry(left, 0, right - left, std::max(rowHeight, WeeklyDayColumn::kMinimumHeight));
    }
    // The bar is always on in the narrow case, not just when needed, so its height can be counted
    // on here and in heightForWidth.
    m_scroll->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    const int bar = wide ? 0 : m_scroll->horizontalScrollBar()->sizeHint().height();
    m_scroll->setFixedHeight(rowHeight + 10 + bar);
}
