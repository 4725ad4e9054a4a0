/*
 * Draws a title's files as cards that open and close. A film has a DownloadFileTypeGroupCard per
 * version with FileLinkCard rows; a series nests SeriesQualityCard inside SeriesDownloadGroupCard,
 * with EpisodeFileRow at the bottom. The cards share FileGroupTile, which handles clicks and keys
 * and calls a builder function on opening, so a card not yet opened has made no rows. A film card
 * publishes its rounded shape as dynamic properties, which its rows and stripe read to clip
 * themselves. Rows and quality cards copy their look into members when built and again when the
 * surrounding experience or the detail roles change, and paint from those members.
 */
#include "features/detail/file_group_cards.h"

#include "core/async.h"
#include "core/isolated_join.h"
#include "core/theme.h"
#include "core/utils.h"
#include "data/download_groups.h"
#include "data/download_links.h"
#include "features/detail/detail_looks.h"
#include "features/detail/file_group_labels_p.h"
#include "features/detail/file_link_actions.h"
#include "features/special_experience/open_detail_look.h"
#include "shared/backdrop_blur.h"
#include "shared/controls.h"
#include "shared/experience_scopes.h"
#include "shared/flow_layout.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/text_bounds.h"

#include <qdrawutil.h>
#include <QHBoxLayout>
#include <QHash>
#include <QTextLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kShadowSide = 8;     // room either side of a card for its shadow
constexpr int kShadowBelow = 16;   // and below it

QFont textFont(int px, QFont::Weight weight)
{
    QFont font(Theme::kFontFamily);
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

// "label value" on one line: the label small and muted, the value white and heavy. Laid out once
// with two formats; a rich-text label per value cost most of opening a card of many files.
class MetaText : public QWidget {
public:
    MetaText(const QString &label, const QString &value, int px, QRgb labelColor)
    {
        // Where the text stands in a header, clicks pass through to it, so pressing on the text
        // still opens or closes the tile.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A Latin value ("2.1 GB", "WEB-DL") keeps its own order inside the right-to-left line.
        const QString shown = value.isRightToLeft() ? value : QChar(0x202A) + value + QChar(0x202C);
        m_text = label + QLatin1Char(' ') + shown;
        setAccessibleName(label + QLatin1Char(' ') + value);
        const QFont labelFont = textFont(px, QFont::ExtraBold);
        const QFont valueFont = textFont(px, QFont::Black);
        setFont(valueFont);
        QTextCharFormat labelFormat;
        labelFormat.setFont(labelFont);
        labelFormat.setForeground(Theme::color(labelColor));
        QTextCharFormat valueFormat;
        valueFormat.setFont(valueFont);
        valueFormat.setForeground(QColor(Qt::white));
        m_layout.setText(m_text);
        m_layout.setFont(valueFont);
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::NoWrap);
        m_layout.setTextOption(option);
        // The label's range takes in the space. With a label of 4 characters and the value "2.1
        // GB", the first range starts at 0 with five characters and the second at 5 with eight:
        // six of text and the two marks.
        m_layout.setFormats({{0, int(label.size()) + 1, labelFormat}, {int(label.size()) + 1, int(shown.size()), valueFormat}});
        // Once to learn the natural width, then at that width so the line fills its box exactly.
        qreal width = 0;
        // In a right-to-left line the text stands at the right end, so drawn after the first pass
        // it would lie far outside the widget. The second pass, marked by -1, narrows the line to
        // the measured width.
        for (qreal lineWidth : {qreal(100000), qreal(-1)}) {
            m_layout.beginLayout();
            QTextLine line = m_layout.createLine();
            if (lineWidth < 0) {
                line.setLineWidth(width);
                // Rounded up, so a width of 80.3 gives 81 pixels and the last glyph is not cut.
                m_size = QSize(int(std::ceil(width)), int(std::ceil(line.height())));
            } else {
                line.setLineWidth(lineWidth);
                width = line.naturalTextWidth();
            }
            m_layout.endLayout();
        }
        setFixedSize(m_size);
    }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_layout.draw(&painter, QPointF(0, 0));
    }

private:
    QString m_text;
    QTextLayout m_layout;
    QSize m_size;
};

// A soft shadow under a rounded box: one small blurred box per look, drawn in nine pieces.
void paintSoftShadow(QPainter &painter, const QRectF &box, qreal radius, qreal blur, qreal below, qreal alpha)
{
    const int bleed = int(std::ceil(blur));
    const int corner = int(std::ceil(radius));
    const int core = 2 * corner + 2;
    // Only what changes the pixels is in the key; the distance below merely moves the target, so
    // shadows that differ in it alone share an entry. Entries stay for the life of the process.
    const QString key = QStringLiteral("%1/%2/%3").arg(radius).arg(blur).arg(alpha);
    static QHash<QString, QPixmap> cache;
    // A missing key is inserted as a null pixmap, which marks it as still to be painted.
    QPixmap &pixmap = cache[key];
    if (pixmap.isNull()) {
        // The margin of bleed pixels on each side leaves the blur room to fade out: radius 18 and
        // blur 18 give a box of 38 in an image of 74.
        QImage image(core + 2 * bleed, core + 2 * bleed, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::black(alpha));
        p.drawRoundedRect(QRectF(bleed, bleed, core, core), radius, radius);
        p.end();
        blurImage(image, blur / 2);
        pixmap = QPixmap::fromImage(image);
    }
    const QRect target = box.translated(0, below).toRect().adjusted(-bleed, -bleed, bleed, bleed);
    const int edge = bleed + corner + 1;
    qDrawBorderPixmap(&painter, target, QMargins(edge, edge, edge, edge), pixmap);
}

// The rounded shape of `card` in the coordinates of `widget` inside it.
QPainterPath cardShapeIn(const QWidget *widget, const QWidget *card, const QRectF &cardBox, qreal radius)
{
    // The card must be an ancestor of the widget, as mapFrom() requires. For a row 64 below the
    // card's top and 8 in from its left the offset is (-8, -64), so a box that starts at x 8 in
    // the card starts at 0 here.
    QPainterPath path;
    path.addRoundedRect(cardBox.translated(widget->mapFrom(card, QPoint(0, 0))), radius, radius);
    return path;
}

// Paints `fill` over the widget's rect as far as the enclosing card's rounded shape allows, and a
// one-pixel border along one edge: the card's content is clipped to its corners.
void paintClippedRow(QPainter &painter, QWidget *row, const QColor &fill, const QColor &border, bool borderOnTop)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath own;
    own.addRect(QRectF(row->rect()));
    QPainterPath shape = own;
    // Without this property the row is clipped only to its own rectangle. The pointer stays valid
    // because the film card that sets it is an ancestor of the row.
    if (const QVariant cardVariant = row->property("clipCard"); cardVariant.isValid()) {
        if (auto *card = qobject_cast<QWidget *>(cardVariant.value<QObject *>())) {
            const QRectF box = card->property("cardBox").toRectF();
            // A middle row keeps its full rectangle; the last one loses what lies beyond the
            // card's bottom corners.
            shape = own.intersected(cardShapeIn(row, card, box, card->property("cardRadius").toReal()));
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(shape);
    // The border is a plain one-pixel strip, so it needs the clip to end at the rounded corner
    // too.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, borderOnTop ? 0 : row->height() - 1, row->width(), 1), border);
}

// The coloured stripe along a card's right edge, above its rows and not taking clicks.
class EdgeStripe : public QWidget {
public:
    EdgeStripe(QWidget *card, QColor color, int width) : QWidget(card), m_card(card), m_color(color), m_width(width)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("file-group-stripe"));
    }
    void place()
    {
        // Reads the box the card last published, so that must be up to date first. On a card 400
        // wide the box runs from 8 to 392, and a stripe of 5 starts at 387.
        const QRectF box = m_card->property("cardBox").toRectF();
        setGeometry(QRectF(box.right() - m_width, box.top(), m_width, box.height()).toAlignedRect());
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = m_card->property("cardBox").toRectF();
        painter.setClipPath(cardShapeIn(this, m_card, box, m_card->property("cardRadius").toReal()));
        painter.fillRect(rect(), m_color);
    }

private:
    QWidget *m_card;
    QColor m_color;
    int m_width;
};

QWidget *wrapOf(const QList<QWidget *> &items, int spacing, int runSpacing, FlowLayout::RunAlignment alignment)
{
    auto *wrap = new QWidget;
    auto *flow = new FlowLayout(wrap, spacing, runSpacing);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setRunAlignment(alignment);
    for (QWidget *item : items)
        flow->addWidget(item);
    return wrap;
}

// A small rounded tag: a file's codec, edition and flags, or a quality's version and count.
class Tag : public QWidget {
public:
    struct Look {
        int px;
        QColor text;
        QColor fill;
        QColor border;
        QSize margins;   // horizontal, vertical
        qreal radius;
    };
    Tag(const QString &text, Look look) : m_text(text), m_look(look)
    {
        setFont(textFont(look.px, QFont::Black));
        setAccessibleName(text);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The margins count on both sides: {8, 4} adds 16 to the width and 8 to the height.
        return {lineAdvance(metrics, m_text) + 2 * m_look.margins.width(), metrics.height() + 2 * m_look.margins.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_look.border, 1));
        painter.setBrush(m_look.fill);
        // Half a pixel in on each side, so the one-pixel pen covers whole pixels and is not cut at
        // the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_look.radius, m_look.radius);
        painter.setPen(m_look.text);
        painter.drawText(rect(), Qt::AlignCenter, cutText(m_text, kLongestLine));
    }

private:
    QString m_text;
    Look m_look;
};

Tag *fileBadge(const QString &text)
{
    auto *tag = new Tag(text, {11, Theme::color(0xFFCBD5E1), Theme::white(0.09), Theme::white(0.16), {8, 4}, 10});
    tag->setObjectName(QStringLiteral("file-badge"));
    return tag;
}

// Emphasised in its colour, else muted.
Tag *seriesBadge(const QString &text, const QColor &color, bool emphasised)
{
    auto *tag = new Tag(text, {12, emphasised ? color : Theme::color(0xFFCBD5E1),
                               Theme::withAlpha(color, emphasised ? 0.14 : 0.10), Theme::withAlpha(color, 0.30),
                               {12, 7}, 13});
    tag->setObjectName(QStringLiteral("series-badge"));
    return tag;
}

// A rounded square holding an icon, tinted by its colour.
// Without a colour it takes the theme's primary, read as it paints.
class IconSquare : public QWidget {
public:
    IconSquare(AppIcon icon, std::optional<QColor> color, int side, int iconSize, qreal radius, qreal borderAlpha)
        : m_icon(icon), m_color(color), m_iconSize(iconSize), m_radius(radius), m_borderAlpha(borderAlpha)
    {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_color.value_or(AppTheme::of(this).primary);
        painter.setPen(QPen(Theme::withAlpha(color, m_borderAlpha), 1));
        painter.setBrush(Theme::withAlpha(color, 0.14));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        // Centred by halves: an icon of 21 in a square of 40 starts at 9.5.
        const qreal offset = (width() - m_iconSize) / 2.0;
        paintIcon(painter, m_icon, QRectF(offset, offset, m_iconSize, m_iconSize), color);
    }

private:
    AppIcon m_icon;
    std::optional<QColor> m_color;
    int m_iconSize;
    qreal m_radius;
    qreal m_borderAlpha;
};

ElidedLabel *titleLabel(const QString &text, int px)
{
    auto *label = new ElidedLabel(text);
    label->setTextFont(textFont(px, QFont::Black));
    label->setColor(QColor(Qt::white));
    label->setObjectName(QStringLiteral("file-group-title"));
    return label;
}

ElidedLabel *subtitleLabel(const QString &text, int px, QRgb color)
{
    auto *label = new ElidedLabel(text);
    label->setTextFont(textFont(px, QFont::ExtraBold));
    label->setColor(Theme::color(color));
    label->setObjectName(QStringLiteral("file-group-subtitle"));
    return label;
}

// Marks `card` as the rounded shape its rows are clipped to.
void setCardShape(QWidget *card, const QRectF &box, qreal radius)
{
    // Setting these does not repaint or move anything. The card has to publish them again on every
    // resize, since the rows and the stripe take their clip from here.
    card->setProperty("cardBox", box);
    card->setProperty("cardRadius", radius);
}

} // namespace

// --- FileGroupTile ---

FileGroupTile::FileGroupTile(QWidget *leading, QWidget *title, QWidget *subtitle, std::function<QWidget *()> buildBody,
                             bool keepBody, std::optional<QColor> arrowColor, QWidget *parent)
    : QWidget(parent), m_buildBody(std::move(buildBody)), m_keepBody(keepBody)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("file-group-header"));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setFocusPolicy(Qt::StrongFocus);
    // Copied once, so the caller must name the title before making the tile. The title is
    // required; the leading widget and the subtitle may be null.
    m_header->setAccessibleName(title->accessibleName());
    // The header is a plain QWidget; its focus ring, clicks and keys are all handled in
    // eventFilter().
    m_header->installEventFilter(this);
    auto *row = new QHBoxLayout(m_header);
    row->setSpacing(16);
    if (leading)
        row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(title);
    if (subtitle)
        texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    m_arrow = new IconView(AppIcon::ExpandMore, 20, arrowColor.value_or(AppTheme::plain().icon));
    // A given colour is final; without one the arrow starts with the plain theme's colour and
    // follows the theme.
    if (!arrowColor)
        followTheme(m_arrow, [arrow = m_arrow](const AppTheme &theme) { arrow->setColor(theme.icon); });
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    m_column->addWidget(m_header);
}

void FileGroupTile::setExpanded(bool expanded)
{
    // Repeated calls end here, so expandedChanged is sent only for a real change.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_arrow->setIcon(expanded ? AppIcon::ExpandLess : AppIcon::ExpandMore);
    if (expanded) {
        if (!m_body) {
            m_body = m_buildBody();
            // Changing the parent hides a widget, hence the show() below, which also brings back a
            // body that was kept.
            m_body->setParent(this);
            m_column->addWidget(m_body);
        }
        m_body->show();
    } else if (m_body) {
        if (m_keepBody) {
            // Kept so that the body's own state, such as which inner cards are open, survives
            // closing.
            m_body->hide();
        } else {
            // The body must not be the one that calls for closing, since it is destroyed during
            // the call; the next opening builds a new one.
            delete m_body;
            m_body = nullptr;
        }
    }
    // Sent last, when the body is already in place or gone, so listeners see the finished state.
    Q_EMIT expandedChanged(expanded);
}

bool FileGroupTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header) {
        if (event->type() == QEvent::Paint) {
            // The header paints nothing of its own: its focus ring goes under its row.
            QPainter painter(m_header);
            paintFocusRing(painter, m_header, QRectF(m_header->rect()), 12);
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Letting go outside the header leaves the tile as it is, so a press can be called off
            // by dragging away.
            if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint()))
                setExpanded(!m_expanded);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                setExpanded(!m_expanded);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Film cards ---

DownloadFileTypeGroupCard::DownloadFileTypeGroupCard(const Resource &post, const DownloadFileTypeGroup &group,
                                                     QWidget *parent)
    : QWidget(parent), m_color(fileTypeColor(group.info, group.title))
{
    setObjectName(QStringLiteral("movie-file-type-card"));
    QList<Resource> files;
    // All qualities of the version go into one flat list, in group order; two qualities with 3 and
    // 2 files give 5 rows and the count 5 in the subtitle.
    for (const DownloadQualityGroup &quality : group.qualityGroups)
        files += quality.files;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kShadowSide, 0, kShadowSide, kShadowBelow);
    auto *leading = new IconSquare(AppIcon::Download, m_color, 40, 21, 11, 0.35);
    auto *title = titleLabel(group.title, 15);
    title->setAccessibleName(group.title);
    auto *subtitle = subtitleLabel(faDigits(files.size()) + QStringLiteral(" فایل"), 11, 0xFF9DAAC0);
    m_tile = new FileGroupTile(
        leading, title, subtitle,
        [this, post, files] {
            // Runs on each opening, long after the constructor has returned, which is why the post
            // and the files are captured by value.
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            for (const Resource &file : files) {
                auto *card = new FileLinkCard(post, file);
                // The row finds its clipping shape through this; without it the last row would
                // paint over the card's rounded corners.
                card->setProperty("clipCard", QVariant::fromValue<QObject *>(this));
                column->addWidget(card);
            }
            return body;
        },
        false, Theme::color(0xFFCBD5E1), this);
    m_tile->header()->setMinimumHeight(64);
    m_tile->header()->layout()->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(m_tile);
    auto *stripe = new EdgeStripe(this, m_color, 5);
    // The tile starts closed, and the stripe belongs only to the open card.
    stripe->hide();
    connect(m_tile, &FileGroupTile::expandedChanged, this, [stripe](bool expanded) {
        stripe->setVisible(expanded);
        if (expanded)
            stripe->place();
    });
    // The stripe follows the card's height as the rows come and go.
    struct Follow : QObject {
        EdgeStripe *stripe;
        DownloadFileTypeGroupCard *card;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize) {
                // The shape is published before the stripe is placed, because place() reads it. A
                // card of 400 by 100 gets a box at (8, 0) with a size of 384 by 84.
                setCardShape(card, QRectF(card->rect()).adjusted(kShadowSide, 0, -kShadowSide, -kShadowBelow), 18);
                stripe->place();
            }
            return false;
        }
    };
    auto *follow = new Follow;
    follow->setParent(this);
    // Both pointers must be set before the filter is installed, as a resize uses them unchecked.
    follow->stripe = stripe;
    follow->card = this;
    installEventFilter(follow);
    // Gives the properties a value before the first resize, so no reader finds them missing.
    setCardShape(this, QRectF(rect()).adjusted(kShadowSide, 0, -kShadowSide, -kShadowBelow), 18);
}

void DownloadFileTypeGroupCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = property("cardBox").toRectF();
    // The shadow goes first, so the opaque card covers what lies beneath it.
    paintSoftShadow(painter, box, 18, 18, 8, 0.22);
    painter.setPen(QPen(Theme::white(0.18), 1));
    painter.setBrush(Theme::color(0xFF303D54));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

FileLinkCard::FileLinkCard(const Resource &post, const Resource &file, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("file-link-card"));
    const QString quality = downloadQualityLabel(file);
    const QString size = file.firstString({"size", "file_size", "formatted_size"});
    const QString typeLabel = fileTypeLabel(downloadFileTypeKey(file));
    const QString source = file.firstString({"release_type", "source", "quality_source", "quality"});
    m_badges = fileExtraBadges(file, quality);
    const QString url = downloadUrlFromResource(file);
    const QString unknown = QStringLiteral("نامشخص");

    // The second entry takes the source unless it is blank or looksLikeQualityText() accepts it;
    // then the file type's label is used. A missing resolution or size is shown as unknown, so
    // there are always three entries.
    const QList<std::pair<QString, QString>> meta{
        {QStringLiteral("رزولوشن:"), quality.isEmpty() ? unknown : quality},
        {QStringLiteral("کیفیت:"), !source.trimmed().isEmpty() && !looksLikeQualityText(source) ? source : typeLabel},
        {QStringLiteral("حجم:"), size.isEmpty() ? unknown : size},
    };
    QList<QWidget *> items;
    for (const auto &[label, value] : meta) {
        m_meta << label + QLatin1Char(' ') + value;
        items << new MetaText(label, value, 13, 0xFF9DAAC0);
    }
    for (const QString &badge : std::as_const(m_badges))
        items << fileBadge(badge);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 11, 12, 11);
    column->setSpacing(8);
    column->addWidget(wrapOf(items, 7, 5, FlowLayout::RunAlignment::Center));
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    // Reading right to left, the end of the row is its left.
    actions->addWidget(fileActionRow(file, post, url, quality, this));
    column->addLayout(actions);

    // Reads the look once and keeps it, so painting does no look-up. It runs now, before the first
    // paint, and again from the two watchers below.
    const auto restyle = [this] {
        const DetailLook::Files files = DetailLook::of(this).files;
        m_fill = files.cardFill;
        m_border = files.cardBorder;
        update();
    };
    restyle();
    new ExperienceScopeWatcher(this, restyle);
    DetailLooks::followDetailRoles(this, restyle);
}

void FileLinkCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintClippedRow(painter, this, m_fill, m_border, true);
}

// --- Series cards ---

SeriesDownloadGroupCard::SeriesDownloadGroupCard(const Resource &post, const DownloadGroup &group, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("series-group-card"));
    // Counts quality groups over all versions: versions with 3 and 2 give 5, which is also the
    // number of cards in the body.
    qsizetype qualities = 0;
    for (const DownloadFileTypeGroup &version : group.fileTypeGroups)
        qualities += version.qualityGroups.size();

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto *leading = new IconSquare(AppIcon::VideoFile, std::nullopt, 44, 23, 15, 0.28);
    auto *title = titleLabel(faDigits(group.title), 17);
    // Keeps the title as delivered, while the label shows it after faDigits().
    title->setAccessibleName(group.title);
    auto *subtitle = subtitleLabel(faDigits(qualities) + QStringLiteral(" گروه کیفیت"), 12, 0xFF94A3B8);
    m_tile = new FileGroupTile(
        leading, title, subtitle,
        [post, group] {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            // Each quality card has 8 pixels of shadow room at its sides, so a margin of 6 puts
            // its visible box 14 in.
            column->setContentsMargins(14 - kShadowSide, 0, 14 - kShadowSide, 14);
            // The same for the gap: the 16 of shadow room below a card already exceeds the wanted
            // 12, and 12 - 16 would be negative, so the spacing is 0.
            column->setSpacing(12 - kShadowBelow < 0 ? 0 : 12 - kShadowBelow);
            for (const DownloadFileTypeGroup &version : group.fileTypeGroups) {
                for (const DownloadQualityGroup &quality : version.qualityGroups)
                    column->addWidget(new SeriesQualityCard(post, version, quality));
            }
            return body;
        },
        true, std::nullopt, content);
    m_tile->header()->layout()->setContentsMargins(18, 12, 18, 12);
    contentLayout->addWidget(m_tile);

    GlassPanelOptions options;
    options.radius = 28;
    options.tint = QColor::fromRgba(0xB31A2539);
    options.padding = QMargins(0, 0, 0, 0);
    options.blurSigma = 0;
    auto *panel = new GlassPanel(content, options, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    // Opening builds the body at once, so a title that isFirstSeasonTitle() accepts creates its
    // quality cards here in the constructor; the others wait until they are opened.
    m_tile->setExpanded(isFirstSeasonTitle(group.title));
}

SeriesQualityCard::SeriesQualityCard(const Resource &post, const DownloadFileTypeGroup &version,
                                     const DownloadQualityGroup &quality, QWidget *parent)
    : QWidget(parent), m_color(fileTypeColor(version.info, version.title))
{
    setObjectName(QStringLiteral("series-quality-card"));
    const QString average = averageFileSizeLabel(quality.files);
    const QString source = seriesSourceLabel(quality);

    QList<QWidget *> metas;
    const auto addMeta = [&](const QString &label, const QString &value) {
        m_meta << label + QLatin1Char(' ') + value;
        metas << new MetaText(label, value, 12, 0xFF94A3B8);
    };
    addMeta(QStringLiteral("رزولوشن:"), quality.title);
    // The source is left out when empty; the other two entries are added whatever they hold.
    if (!source.isEmpty())
        addMeta(QStringLiteral("کیفیت:"), source);
    addMeta(QStringLiteral("میانگین حجم:"), average);
    auto *title = wrapOf(metas, 10, 6, FlowLayout::RunAlignment::Center);
    // The title is a row of painted texts, so its name is put together by hand; the tile passes it
    // on to the header.
    title->setAccessibleName(m_meta.join(QLatin1Char(' ')));
    auto *badges = wrapOf({seriesBadge(version.title, m_color, true),
                           seriesBadge(faDigits(quality.files.size()) + QStringLiteral(" قسمت"),
                                           Theme::color(0xFFCBD5E1), false)},
                          8, 8, FlowLayout::RunAlignment::Start);
    auto *subtitleBox = new QWidget;
    auto *subtitleLayout = new QVBoxLayout(subtitleBox);
    subtitleLayout->setContentsMargins(0, 7, 0, 0);
    subtitleLayout->addWidget(badges);

    // A copy for the builder below, which outlives the group passed by reference.
    const QList<Resource> files = quality.files;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kShadowSide, 0, kShadowSide, kShadowBelow);
    m_tile = new FileGroupTile(
        nullptr, title, subtitleBox,
        [this, post, files] {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->setContentsMargins(12, 0, 12, 12);
            column->setSpacing(8);
            for (const Resource &file : files)
                column->addWidget(new EpisodeFileRow(post, file));
            auto *copy = new AccentButton(QStringLiteral("کپی همه لینک‌ها"), AppIcon::CopyAll, AccentButton::Kind::Text);
            copy->setObjectName(QStringLiteral("copy-quality-links"));
            // The button is its own context, so the connection goes with it when closing deletes
            // the body. The handler holds its own copy of the files.
            connect(copy, &QAbstractButton::clicked, copy, [copy, files] { spawn(copyQualityGroupLinks(copy, files)); });
            // AlignAbsolute keeps the button at the physical left; without it a right-to-left
            // layout would mirror AlignLeft to the right.
            column->addWidget(copy, 0, Qt::AlignLeft | Qt::AlignAbsolute);
            return body;
        },
        false, Theme::color(0xFFCBD5E1), this);
    m_tile->header()->layout()->setContentsMargins(14, 8, 14, 8);
    layout->addWidget(m_tile);
    // Takes the border's width and the radius as well as the colours, so a change of look can
    // alter the card's outline; paintEvent() uses these members.
    const auto restyle = [this] {
        const DetailLook::Files files = DetailLook::of(this).files;
        m_fill = files.qualityFill;
        m_border = files.qualityBorder;
        m_borderWidth = files.qualityBorderWidth;
        m_radius = files.qualityRadius;
        update();
    };
    restyle();
    new ExperienceScopeWatcher(this, restyle);
    DetailLooks::followDetailRoles(this, restyle);
}

void SeriesQualityCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setCardShape(this, QRectF(rect()).adjusted(kShadowSide, 0, -kShadowSide, -kShadowBelow), 22);
}

void SeriesQualityCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_fill;
    const QColor border = m_border;
    const qreal width = m_borderWidth;
    const qreal radius = m_radius;
    const QRectF box = QRectF(rect()).adjusted(kShadowSide, 0, -kShadowSide, -kShadowBelow);
    paintSoftShadow(painter, box, radius, 18, 8, 0.16);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(shape);
    // The clip is for the stripe only; restoring removes it, so the border drawn last is whole and
    // lies over the stripe.
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(QRectF(box.right() - 4, box.top(), 4, box.height()), m_color);
    painter.restore();
    painter.setPen(QPen(border, width));
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width inward on each side keeps the stroke inside the box: a width of 2 moves
    // the line in by 1.
    painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
}

EpisodeFileRow::EpisodeFileRow(const Resource &post, const Resource &file, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("episode-file-row"));
    const QString episode = fileEpisodeNumber(file);
    const QString quality = downloadQualityLabel(file);
    const QString sizeText = file.firstString({"size", "file_size", "formatted_size"});
    const QStringList badges = fileExtraBadges(file, quality);
    const QString url = downloadUrlFromResource(file);
    // Without an episode number the file's own title stands as the heading.
    m_heading = episode.isEmpty() ? file.title() : QStringLiteral("قسمت ") + faDigits(episode);
    // Episode 5 at 1080p gives two parts. Either is left out when empty, so a file with neither
    // passes an empty list on.
    QStringList labelParts;
    if (!episode.isEmpty())
        labelParts << QStringLiteral("قسمت ") + faDigits(episode);
    if (!quality.isEmpty())
        labelParts << quality;
    m_downloadLabel = joinIsolated(labelParts);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *heading = new ElidedLabel(m_heading);
    heading->setObjectName(QStringLiteral("episode-heading"));
    heading->setTextFont(textFont(14, QFont::Black));
    heading->setColor(QColor(Qt::white));
    texts->addWidget(heading);
    auto *size = new ElidedLabel(sizeText.isEmpty() ? QStringLiteral("حجم نامشخص") : sizeText);
    size->setObjectName(QStringLiteral("episode-size"));
    size->setTextFont(textFont(12, QFont::ExtraBold));
    size->setColor(Theme::color(0xFF9DAAC0));
    // Keeps a size such as "2.1 GB" in reading order inside the right-to-left row.
    size->setTextDirection(Qt::LeftToRight);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    texts->addWidget(size);
    if (!badges.isEmpty()) {
        QList<QWidget *> items;
        for (const QString &badge : badges)
            items << fileBadge(badge);
        texts->addSpacing(3);
        texts->addWidget(wrapOf(items, 5, 5, FlowLayout::RunAlignment::Start));
    }
    row->addLayout(texts, 1);
    row->addWidget(fileActionRow(file, post, url, m_downloadLabel, this), 0, Qt::AlignVCenter);

    // Same scheme as in FileLinkCard, with the episode colours of the look.
    const auto restyle = [this] {
        const DetailLook::Files files = DetailLook::of(this).files;
        m_fill = files.episodeFill;
        m_border = files.episodeBorder;
        update();
    };
    restyle();
    new ExperienceScopeWatcher(this, restyle);
    DetailLooks::followDetailRoles(this, restyle);
}

void EpisodeFileRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The border goes along the bottom. The quality card sets no clipCard on its rows, so the fill
    // covers the whole rectangle; the body's margin of 12 keeps it off the card's sides.
    paintClippedRow(painter, this, m_fill, m_border, false);
}
