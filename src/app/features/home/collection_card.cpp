/*
 * Turns a collection record into a tappable panel with four pictures above a title and a count.
 * The picture list is gathered first, from the thumbnail records or else the collection itself,
 * and handed to a mosaic that builds its cells once and only moves them on resize. The mosaic also
 * copies its cell pointers back into the card, so both lists point at the same widgets. Mosaic and
 * footer let the mouse through, which leaves taps to the panel and its callback.
 */
#include "features/home/collection_card.h"

#include "core/theme.h"
#include "core/utils.h"
#include "features/home/home_paint.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/network_image.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The inset applies at the top and sides of the mosaic only; below it, the footer's own 12 px top
// margin makes the space.
constexpr int kGap = 12;
constexpr int kInset = 14;

// Adds up to two URLs per call, the "image" URL before the poster, and skips blanks and those
// already in the list. A record whose poster repeats its image URL therefore fills one cell, not
// two.
void addImageOf(const Resource &record, QStringList &urls)
{
    const Json &image = jsonAt(record.json(), "image");
    if (image.is_object()) {
        const Json &url = jsonAt(image, "url");
        if (!url.is_null()) {
            const QString text = jsonText(url).trimmed();
            if (!text.isEmpty() && !urls.contains(text))
                urls.append(text);
        }
    }
    // Without an "images" list the poster falls back to the record's "image" value, whose text is
    // a whole JSON object when that value is a map: never a picture.
    const QString poster = record.poster().trimmed();
    const bool containerText = poster.startsWith(QLatin1Char('{')) || poster.startsWith(QLatin1Char('['));
    if (!poster.isEmpty() && !containerText && !urls.contains(poster))
        urls.append(poster);
}

// A dark box under a faint diagonal tint with the collection bookmark in the middle.
class CollectionImagePlaceholder : public QWidget {
public:
    explicit CollectionImagePlaceholder(QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *icon = new IconView(AppIcon::CollectionsBookmark, 30, Theme::white(0.54));
        icon->setObjectName(QStringLiteral("collection-placeholder-icon"));
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x1e, 0x29, 0x3b));
        QLinearGradient tint(rect().topRight(), rect().bottomLeft());
        tint.setColorAt(0, Theme::white(0.08));
        tint.setColorAt(0.5, Theme::withAlpha(Theme::color(Theme::kLightAccent), 0.08));
        tint.setColorAt(1, Theme::withAlpha(Theme::color(Theme::kTertiary), 0.08));
        painter.fillRect(rect(), tint);
    }
};

// Over a cell: transparent at the top to black at 0.2 at the bottom.
void drawCellShade(QPainter &painter, QSize size)
{
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, Theme::black(0.2));
    QPainterPath path;
    // The radius matches the cells' corner radius of 14; a smaller one would let the shade show
    // outside the rounded picture.
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 14, 14);
    painter.fillPath(path, shade);
}

// Four square cells, two a row, as large as the space allows.
class CollectionMosaic : public QWidget {
public:
    explicit CollectionMosaic(const QStringList &images, QList<AppNetworkImage *> &cells, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Four cells are built however many URLs came in: value(i) gives an empty string past the
        // end of the list, so no bounds check is needed.
        for (int i = 0; i < 4; ++i) {
            auto *cell = new AppNetworkImage(this);
            cell->setObjectName(QStringLiteral("collection-cell"));
            cell->setCornerRadius(14);
            cell->setPlaceholderColor(QColor(0x0b, 0x0f, 0x19));
            cell->setCacheSize(360, 360);
            cell->setSingleDimension(true);
            cell->setPlaceholder(new CollectionImagePlaceholder);
            cell->setUrl(images.value(i));
            cell->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The shade is a child of its cell, so it moves with it and is placed in the cell's
            // own coordinates in resizeEvent.
            m_shades.append(new CachedPaintLayer(drawCellShade, cell));
            m_cells.append(cell);
        }
        cells = m_cells;
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The smaller of the two fits wins, so the cells stay square. At 320 by 300, the width
        // allows (320 - 28 - 12) / 2 = 140 and the height (300 - 14 - 12) / 2 = 137, so the side
        // is 137 and the left edge (320 - 274 - 12) / 2 = 17 centres the pair. In a very small
        // widget the side stops at 0 instead of going negative.
        const int byWidth = (width() - 2 * kInset - kGap) / 2;
        const int byHeight = (height() - kInset - kGap) / 2;
        const int side = std::max(0, std::min(byWidth, byHeight));
        const int left = (width() - 2 * side - kGap) / 2;
        for (int i = 0; i < 4; ++i) {
            // Cell 0 at the reading start (the right).
            const int column = layoutDirection() == Qt::RightToLeft ? 1 - i % 2 : i % 2;
            m_cells[i]->setGeometry(left + column * (side + kGap), kInset + (i / 2) * (side + kGap), side, side);
            m_shades[i]->setGeometry(m_cells[i]->rect());
        }
    }

private:
    QList<AppNetworkImage *> m_cells;
    QList<QWidget *> m_shades;
};

} // namespace

QStringList collectionImages(const Resource &collection)
{
    QStringList urls;
    for (const Resource &record : collection.postThumbnails()) {
        addImageOf(record, urls);
        if (urls.size() >= 4)
            break;
    }
    // The collection's own picture is a last resort: one usable thumbnail is enough to keep it
    // out.
    if (urls.isEmpty())
        addImageOf(collection, urls);
    // One record can add two URLs, so a list of three may reach five before the loop stops; the
    // cut keeps the limit of four.
    return urls.mid(0, 4);
}

CollectionCard::CollectionCard(const Resource &collection, std::function<void()> onTap, QWidget *parent)
    : GlassPanel(new QWidget, GlassPanelOptions{QMargins(0, 0, 0, 0), 20, std::nullopt, 0, std::move(onTap)}, parent),
      m_collection(collection)
{
    setObjectName(QStringLiteral("collection-card"));
    QWidget *body = child();
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The constructor fills m_cells through a reference, which works because members are
    // initialised before this body runs.
    auto *mosaic = new CollectionMosaic(collectionImages(collection), m_cells);
    mosaic->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stretch gives the mosaic all the height the footer leaves.
    column->addWidget(mosaic, 1);

    auto *footer = new QWidget;
    footer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 12, 14, 14);
    row->setSpacing(10);
    auto *title = new ElidedLabel(collection.title());
    title->setObjectName(QStringLiteral("collection-title"));
    title->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Black));
    title->setMaxLines(2);
    title->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    row->addWidget(title, 1);
    row->addWidget(new InfoPill(AppIcon::Movie, countText()), 0, Qt::AlignVCenter);
    column->addWidget(footer);
}

QString CollectionCard::countText() const
{
    // This is the record's own total, independent of how many pictures were found for the mosaic.
    return faDigits(QString::number(m_collection.postCount())) + QStringLiteral(" عنوان");
}
