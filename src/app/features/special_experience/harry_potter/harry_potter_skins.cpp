/*
 * Builds the pieces of a detail page in a house's look: a painted backdrop that holds the page, an
 * identity card and a title of at most two lines. Costly pictures are painted once and then
 * copied. What a change of house will need is made ahead: the other houses' backdrops on workers,
 * the cards one per turn of the event loop on the GUI thread. Prepared backdrops, prepared cards
 * and title masks sit in statics, so they outlive the widgets that first asked for them. Callers
 * get plain QWidget pointers from the factory functions at the end.
 */
#include "features/special_experience/harry_potter/harry_potter_skins.h"

#include "core/theme.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/harry_potter/harry_potter_house.h"
#include "features/special_experience/harry_potter/harry_potter_painters.h"
#include "features/special_experience/open_experience.h"
#include "shared/app_theme.h"
#include "shared/flow_layout.h"
#include "shared/layout.h"
#include "shared/paint_cache.h"
#include "shared/text_bounds.h"

#include <QAccessible>
#include <QApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using Theme::withAlpha;

QFont displayFont(qreal size, int weight)
{
    return WizardHouses::font(size, weight, true, WizardHouses::displayFamilies());
}

// The house pattern at one size: shapes only, so it is painted on a worker as well.
QImage houseBackdropPicture(WizardHouse house, QSize size, qreal ratio)
{
    // The image is sized in device pixels while the painting stays in logical ones: 400 by 300 at
    // a ratio of 1.5 allocates 600 by 450. The ratio must be set before the painter opens, which
    // then scales by itself; without it the pattern would cover only part of the picture, and the
    // picture would be too large for the widget.
    QImage picture((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // The painter's gradient starts translucent; the house's own ground under it keeps the promise
    // of an opaque paint, so a scroll never leaves earlier frames showing through.
    painter.fillRect(QRect(QPoint(0, 0), size), WizardHouses::palette(house).background);
    paintWizardBackdrop(painter, size, house);
    return picture;
}

// The other houses' patterns at the size the shown one has, painted ahead on workers: a change of
// house puts a new backdrop in, and it finds its picture made instead of painting it within the
// frame the house changes. One picture a house; GUI thread only.
struct PreparedBackdrops {
    struct Entry {
        QSize size;
        qreal ratio = 0;
        QImage picture;   // null while it is being painted
    };
    // One entry a house at most, keyed by the house's number. A null picture marks a size and
    // ratio as claimed by a worker, so they are not requested a second time.
    QHash<int, Entry> byHouse;

    // Hands out a picture only when size and ratio match exactly, and removes its entry. A
    // missing, outdated or unfinished entry gives a null image and is left in place; HouseBackdrop
    // then paints the picture itself within the frame.
    QImage take(WizardHouse house, QSize size, qreal ratio)
    {
        const auto it = byHouse.constFind(int(house));
        if (it == byHouse.cend() || it->size != size || it->ratio != ratio || it->picture.isNull())
            return {};
        return byHouse.take(int(house)).picture;
    }
    // Starts a worker for each house other than the shown one that has no entry, finished or
    // pending, at this size and ratio. Repeated calls with the same numbers therefore start
    // nothing new.
    void prepareBeside(WizardHouse shown, QSize size, qreal ratio)
    {
        for (WizardHouse house : {WizardHouse::Gryffindor, WizardHouse::Hufflepuff, WizardHouse::Slytherin}) {
            const auto it = byHouse.constFind(int(house));
            if (house == shown || (it != byHouse.cend() && it->size == size && it->ratio == ratio))
                continue;
            // The entry goes in before the worker starts and replaces one of another size. A
            // worker still busy with the old size finds that the numbers no longer match and drops
            // its result: after a resize from 800 to 900 wide, the 800 picture is discarded on
            // arrival.
            byHouse.insert(int(house), {size, ratio, {}});
            // The watcher belongs to the application because the backdrop that asked may be gone
            // before the picture is done. Its finished signal arrives on the GUI thread, so
            // byHouse needs no lock.
            auto *watcher = new QFutureWatcher<QImage>(qApp);
            QObject::connect(watcher, &QFutureWatcher<QImage>::finished, watcher, [this, watcher, house, size, ratio] {
                watcher->deleteLater();
                // Looked up afresh, since the table may have been cleared or its entry replaced
                // while the worker ran. The iterator from the outer loop could be stale by then.
                const auto it = byHouse.find(int(house));
                if (it != byHouse.end() && it->size == size && it->ratio == ratio)
                    it->picture = watcher->result();
            });
            watcher->setFuture(QtConcurrent::run(houseBackdropPicture, house, size, ratio));
        }
    }
};

PreparedBackdrops &preparedBackdrops()
{
    // Allocated once and not deleted, so a worker's late callback can still use it. The second
    // static exists for its initialiser, which registers the clearing of the pictures a single
    // time however often this function is called.
    static auto *prepared = new PreparedBackdrops;
    [[maybe_unused]] static const bool released =
        (releaseKeptPicturesWhenEnded(ExperienceKind::HarryPotter, [] { prepared->byHouse.clear(); }), true);
    return *prepared;
}

// The house pattern, painted once per size and house; scrolling the page above it only blits it.
class HouseBackdrop : public QWidget {
public:
    HouseBackdrop(WizardHouse house, QWidget *child) : m_house(house)
    {
        setObjectName(QStringLiteral("harry-potter-house-backdrop"));
        setProperty("house", WizardHouses::keyName(house));
        // Tells Qt not to clear the widget before a paint, so paintEvent has to cover the exposed
        // area itself. The ground filled under the pattern in houseBackdropPicture is what does
        // so.
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (child)
            layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // An empty size would lead to a null image, on which no painter can be opened.
        if (size().isEmpty())
            return;
        const qreal ratio = devicePixelRatioF();
        // A new picture is needed when the size or the pixel ratio changes, the latter for
        // instance after a move to another screen. The other houses are asked for only after this
        // one has its picture, at the size now shown, so their entries match when the house
        // changes next.
        if (m_picture.isNull() || m_size != size() || m_ratio != ratio) {
            m_size = size();
            m_ratio = ratio;
            m_picture = preparedBackdrops().take(m_house, size(), ratio);
            if (m_picture.isNull())
                m_picture = houseBackdropPicture(m_house, size(), ratio);
            preparedBackdrops().prepareBeside(m_house, size(), ratio);
        }
        QPainter painter(this);
        ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) { painter.drawImage(QPoint(0, 0), m_picture); });
    }

private:
    WizardHouse m_house;
    QImage m_picture;
    QSize m_size;
    qreal m_ratio = 0;
};

// A painted one-line text in a fixed style, right-to-left unless told; without a colour, in the
// theme's body text.
class LoreText : public QWidget {
public:
    LoreText(const QString &text, const QFont &font, std::optional<QColor> color, Qt::Alignment align,
             Qt::LayoutDirection direction = Qt::RightToLeft, qreal letterSpacing = 0, qreal lineHeight = 0)
        : m_text(text), m_color(color), m_align(align), m_direction(direction)
    {
        QFont f = font;
        if (letterSpacing > 0)
            f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        setFont(f);
        setAccessibleName(text);
        const QFontMetrics metrics(f);
        // A positive lineHeight is a factor of the font's pixel size: 14 pixels at 1.6 make 22.4,
        // rounded to 22. Zero takes the height from the font's metrics. heightForWidth and
        // paintEvent both step by this value, so the height asked for matches the lines drawn.
        m_lineHeight = lineHeight > 0 ? qRound(f.pixelSize() * lineHeight) : metrics.height();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return lines(width).size() * m_lineHeight; }
    // Asks for the whole text on one line with 2 pixels to spare. The minimum width of 0 lets a
    // layout go narrower, and heightForWidth then answers for the wrapped lines.
    QSize sizeHint() const override
    {
        return {QFontMetrics(font()).horizontalAdvance(m_text) + 2, m_lineHeight};
    }
    QSize minimumSizeHint() const override { return {0, m_lineHeight}; }

protected:
    void changeEvent(QEvent *event) override
    {
        // Where lines break depends on the font, so the breaks kept for the old font are dropped.
        if (event->type() == QEvent::FontChange)
            m_lines.clear();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        // Resolved at each paint and made part of the cache key together with the text. A theme
        // with another body colour thus gives another key, while a scrolled frame gives the same
        // one.
        const QColor color = m_color.value_or(AppTheme::of(this).bodyText);
        QPainter target(this);
        // The page scrolls see-through over its backdrop, so every frame repaints it: kept.
        m_cache.draw(target, this, qHashMulti(0, m_text, color.rgba()), [&](QPainter &painter) {
            painter.setPen(color);
            painter.setLayoutDirection(m_direction);
            int y = 0;
            for (const QString &line : lines(width())) {
                // visualAlignment reads left and right relative to the text's direction. Under
                // right-to-left, Qt::AlignLeading ends at the right edge and Qt::AlignRight is
                // mirrored to the left; under left-to-right, Qt::AlignRight stays at the right.
                QTextOption option(QStyle::visualAlignment(m_direction, m_align) | Qt::AlignVCenter);
                option.setTextDirection(m_direction);
                painter.drawText(QRectF(0, y, width(), m_lineHeight), line, option);
                y += m_lineHeight;
            }
        });
    }

private:
    // A layout asks the height for a few widths many times over as the card settles: each width's
    // lines are broken once.
    const QStringList &lines(int width) const
    {
        // The returned reference points into m_lines and holds only until the next insert or
        // clear, so a caller should use it at once and not store it.
        const auto kept = m_lines.constFind(width);
        if (kept != m_lines.cend())
            return *kept;
        // Keeps nine widths at most: the tenth new width finds 9 > 8 and empties the table first.
        // A window dragged through hundreds of widths therefore does not pile up entries.
        if (m_lines.size() > 8)
            m_lines.clear();
        return m_lines[width] = breakLines(width);
    }
    // Returns at least one line, so the height does not fall to 0: a width of 0 or less, or a
    // layout that yields nothing, gives the whole text unbroken.
    QStringList breakLines(int width) const
    {
        if (width <= 0)
            return {m_text};
        QTextLayout layout(m_text, font());
        QTextOption option;
        option.setTextDirection(m_direction);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before textStart and textLength are read, because it decides
            // how much text the line takes. Trimming removes the space left at a wrap, which would
            // otherwise push aligned text away from its edge.
            line.setLineWidth(width);
            lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines.isEmpty() ? QStringList{m_text} : lines;
    }

    QString m_text;
    std::optional<QColor> m_color;
    Qt::Alignment m_align;
    Qt::LayoutDirection m_direction;
    int m_lineHeight = 0;
    PaintCache m_cache;
    mutable QHash<int, QStringList> m_lines;   // by width
};

// One of the card's lore chips; coloured by the nearest scope's house.
class LoreChip : public QWidget {
public:
    LoreChip(const WizardHouses::LoreChip &chip) : m_chip(chip)
    {
        setObjectName(QStringLiteral("harry-potter-lore-chip"));
        setAccessibleName(chip.label);
        setFont(WizardHouses::font(10, 700));
        // The chip does not store its house: house() asks the enclosing scope at each paint, so
        // the watcher's callback only has to request one.
        new ExperienceScopeWatcher(this, [this] { update(); });
    }
    QString label() const { return m_chip.label; }
    WizardHouse house() const { return HarryPotterScope::houseOf(this); }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Padding 9, icon 14, gap 5, text, padding 9 and 2 spare. A label 60 wide gives 99;
        // paintChip then puts the icon at 99 - 23 = 76 and leaves the text 76 - 5 - 9 = 62, its 60
        // plus the spare 2. A change to one of these numbers has to be made in both places.
        return {9 + 14 + 5 + metrics.horizontalAdvance(m_chip.label) + 9 + 2, std::max(14, metrics.height()) + 12};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // House and body colour are the parts of the look that can change, so they form the cache
        // key. Label and icon are fixed when the chip is built.
        const WizardHouse shown = house();
        QPainter target(this);
        m_cache.draw(target, this, qHashMulti(0, int(shown), AppTheme::of(this).bodyText.rgba()),
                     [&](QPainter &painter) { paintChip(painter, shown); });
    }

private:
    void paintChip(QPainter &painter, WizardHouse shown)
    {
        const WizardHouses::Palette &colours = WizardHouses::palette(shown);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in from each side sets the centre line of the 1-pixel outline on pixel
        // centres, so the outline stays sharp and wholly inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(withAlpha(colours.accent, 0.24), 1));
        painter.setBrush(withAlpha(colours.deep, 0.24));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // Icon first in reading order: at the right.
        const QRectF icon(width() - 9 - 14, (height() - 14) / 2.0, 14, 14);
        paintIcon(painter, m_chip.icon, icon, colours.accent);
        painter.setPen(AppTheme::of(this).bodyText);
        painter.setFont(font());
        painter.setLayoutDirection(Qt::RightToLeft);
        painter.drawText(QRectF(9, 0, icon.left() - 5 - 9, height()), Qt::AlignRight | Qt::AlignVCenter, m_chip.label);
    }

    WizardHouses::LoreChip m_chip;
    PaintCache m_cache;
};

// The crest: the initial on a shield in the house colours.
class Crest : public QWidget {
public:
    // The shield itself is 58 by 64; 10 more on each side leave room for its shadow, 78 by 84 in
    // all. paintCrest starts its box at (10, 10) to match.
    explicit Crest(WizardHouse house) : m_house(house) { setFixedSize(58 + 20, 64 + 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter target(this);
        // Its blurred shadow is made once, not with every frame of the magic layer above the page.
        m_cache.draw(target, this, quint64(m_house), [this](QPainter &painter) { paintCrest(painter); });
    }

private:
    void paintCrest(QPainter &painter)
    {
        const WizardHouses::Palette &colours = WizardHouses::palette(m_house);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(10, 10, 58, 64);
        QPainterPath shield;
        // The upper corners curve over 16 pixels, while the sides bend from 28 above the bottom to
        // meet in the middle. With the box from (10, 10) to (68, 74), the right side runs down to
        // (68, 46) and then curves past the corner (68, 74) to the point at (39, 74).
        const qreal top = 16, bottom = 28;
        shield.moveTo(box.left() + top, box.top());
        shield.lineTo(box.right() - top, box.top());
        shield.quadTo(box.topRight(), QPointF(box.right(), box.top() + top));
        shield.lineTo(box.right(), box.bottom() - bottom);
        shield.quadTo(box.bottomRight(), QPointF(box.center().x(), box.bottom()));
        shield.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - bottom));
        shield.lineTo(box.left(), box.top() + top);
        shield.quadTo(box.topLeft(), QPointF(box.left() + top, box.top()));
        shield.closeSubpath();
        ExperienceKit::paintBoxShadow(painter, shield, {withAlpha(colours.deep, 0.38), {}, 20, 0});
        painter.setPen(QPen(colours.accent, 2));
        painter.setBrush(colours.deep);
        painter.drawPath(shield);
        painter.setPen(colours.accent);
        painter.setFont(displayFont(34, 900));
        painter.drawText(box, Qt::AlignCenter, WizardHouses::initial(m_house));
    }

    WizardHouse m_house;
    PaintCache m_cache;
};

// An icon painted directly into a fixed square, in a colour given once. It does not follow the
// scope, so another house needs another mark.
class IconMark : public QWidget {
public:
    IconMark(AppIcon icon, QColor color, int size) : m_icon(icon), m_color(color) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintIcon(painter, m_icon, rect(), m_color);
    }

private:
    AppIcon m_icon;
    QColor m_color;
};

// The large initial behind the card's top end corner, cut at the content's edges.
class Watermark : public QWidget {
public:
    explicit Watermark(WizardHouse house, QWidget *parent) : QWidget(parent), m_house(house)
    {
        // The mark spans the whole body, so it is left out of mouse handling: the pointer counts
        // as being over the body itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFont f = displayFont(118, 900);
        const QFontMetrics metrics(f);
        painter.setFont(f);
        painter.setPen(withAlpha(WizardHouses::palette(m_house).accent, 0.1));
        const QString letter = WizardHouses::initial(m_house);
        const int w = metrics.horizontalAdvance(letter);
        // The end side is the left under right-to-left: 8 beyond it, the top 22 above.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Left-to-right mirrors this: with a body 300 wide and a letter 90 wide, x is 300 + 8 - 90
        // = 218, so the letter ends at 308 and its last 8 pixels are cut off by the widget's edge.
        const qreal x = rtl ? -8 : width() + 8 - w;
        painter.drawText(QRectF(x, -22, w, f.pixelSize()), Qt::AlignLeft | Qt::AlignTop, letter);
    }

private:
    WizardHouse m_house;
};

// The mark is in no layout: resizeEvent keeps it as large as the body, and lower() puts it at the
// bottom of the stacking order, so that the card's rows are painted over it.
class IdentityBody : public QWidget {
public:
    explicit IdentityBody(WizardHouse house)
    {
        m_mark = new Watermark(house, this);
        m_mark->lower();
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_mark->setGeometry(rect()); }

private:
    Watermark *m_mark;
};

// Builds the card without a parent, so it belongs to the caller until it is placed in a page. The
// house is fixed here for crest, texts, icon and watermark; only the chips look theirs up in the
// scope when painted.
QWidget *identityCard(WizardHouse house)
{
    const WizardHouses::Palette &colours = WizardHouses::palette(house);
    auto *body = new IdentityBody(house);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *crest = new Crest(house);
    crest->setObjectName(QStringLiteral("harry-potter-house-crest"));
    row->addWidget(crest, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *persian = new LoreText(WizardHouses::persianName(house), WizardHouses::font(19, 900), colours.accent, Qt::AlignLeading);
    persian->setObjectName(QStringLiteral("harry-potter-house-name"));
    names->addWidget(persian);
    auto *latin = new LoreText(WizardHouses::latinName(house), WizardHouses::font(11, 800, false, WizardHouses::displayFamilies()),
                               withAlpha(colours.accent, 0.68), Qt::AlignRight, Qt::LeftToRight, 2.2);
    names->addWidget(latin);
    row->addLayout(names, 1);
    row->addWidget(new IconMark(WizardHouses::houseIcon(house), colours.accent, 34), 0, Qt::AlignVCenter);
    column->addLayout(row);

    column->addSpacing(14);
    auto *traits = new LoreText(WizardHouses::traits(house), WizardHouses::font(14, 800), std::nullopt, Qt::AlignRight,
                                Qt::RightToLeft, 0, 1.6);
    traits->setObjectName(QStringLiteral("harry-potter-house-traits"));
    column->addWidget(traits);

    column->addSpacing(11);
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("harry-potter-lore-chips"));
    auto *flow = new FlowLayout(chips, 7, 7);
    for (const WizardHouses::LoreChip &chip : WizardHouses::loreChips(house))
        flow->addWidget(new LoreChip(chip));
    column->addWidget(chips);

    column->addSpacing(10);
    auto *place = new LoreText(WizardHouses::place(house) + QStringLiteral("  •  ") + WizardHouses::entrance(house),
                               WizardHouses::font(11, 700), withAlpha(colours.accent, 0.76), Qt::AlignRight);
    place->setObjectName(QStringLiteral("harry-potter-house-place"));
    column->addWidget(place);

    GlassPanelOptions options;
    options.padding = QMargins(18, 18, 18, 18);
    options.radius = 24;
    auto *card = new GlassPanel(body, options);
    card->setObjectName(QStringLiteral("harry-potter-house-card-") + WizardHouses::keyName(house));
    // This property holds the house's number, whereas the property of the same name on
    // HouseBackdrop holds its key name. Code that reads it must know which of the two widgets it
    // has.
    card->setProperty("house", int(house));
    return card;
}

// The title's pictures at one size: its two glows, its outline and its fill as masks, and the title
// composed in each house's colours. The shapes are the same in every house, and a change of house
// builds the page's title anew, so they are kept here across titles: a change of house only draws
// a picture made before.
struct WizardTitlePictures {
    QImage glows[2];
    QImage outline, fill;
    std::array<QImage, 3> houses;   // by WizardHouse, composed when first shown
};

std::shared_ptr<WizardTitlePictures> wizardTitlePictures(const QString &title, const QFont &font, const QStringList &lines,
                                                         int margin, int lineHeight, qreal outlineWidth, QSize pixels, qreal ratio)
{
    using Key = std::tuple<QString, QString, QStringList, QSize, qreal>;
    // A few titles and sizes: the film page, its compact form and the sizes a layout passes through.
    static std::vector<std::pair<Key, std::shared_ptr<WizardTitlePictures>>> kept;
    // Margin, line height and outline width are not in the key. They follow from the compact flag
    // and the font, and the two forms differ in font size, so the font's key tells them apart. A
    // caller that varied one of them alone would get pictures made for other numbers.
    return ExperienceKit::keptAmong(kept, Key{title, font.key(), lines, pixels, ratio}, 6, [&] {
        QPainterPath text;
        const QFontMetrics metrics(font);
        qreal y = margin;
        for (const QString &line : lines) {
            // addText places the baseline and not the top, so the ascent is added to the line's
            // top. With a margin of 14 and a line height of 51, the second line's top is at 65.
            text.addText(QPointF(margin, y + metrics.ascent()), font, line);
            y += lineHeight;
        }
        // The stroke is centred on the letters' edges, so half of it falls outside: a width of 4.2
        // shows 2.1 around each letter, and the fill drawn later covers the inner half.
        QPainterPathStroker stroker(QPen(Qt::black, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPainterPath outline = stroker.createStroke(text);
        // A mask is white with the shape held in its alpha, ready to be tinted in a house's
        // colours. Scaling the painter and leaving the image's own ratio at 1 keeps the masks in
        // plain device pixels for the blur and for composing.
        const auto mask = [&](const QPainterPath &path) {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ratio, ratio);
            p.fillPath(path, Qt::white);
            return image;
        };
        auto pictures = std::make_shared<WizardTitlePictures>();
        pictures->fill = mask(text);
        pictures->outline = mask(outline);
        // The two glows: the text shape blurred (in the house's deep colour and in black as drawn).
        pictures->glows[0] = ExperienceKit::blurred(pictures->fill, 18.0 / 2 * ratio, false);
        // Half of the nominal 28 is passed on, times the ratio because the mask is in device
        // pixels: 14 at a ratio of 1, 28 at 2. Both glows are made from the fill and not from the
        // wider outline.
        pictures->glows[1] = ExperienceKit::blurred(pictures->fill, 28.0 / 2 * ratio, false);
        return pictures;
    });
}

// The title drawn twice: a dark outline below, the house-coloured fill with its two glows above.
class WizardHarryPotterTitle : public QWidget {
public:
    WizardHarryPotterTitle(const QString &title, bool compact) : m_title(title), m_compact(compact)
    {
        setObjectName(QStringLiteral("wizard-harry-potter-title"));
        setAccessibleName(title);
        QFont f = displayFont(compact ? 30 : 48, 900);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        setFont(f);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        new ExperienceScopeWatcher(this, [this] { update(); });
    }
    QString title() const { return m_title; }
    QString displayText() const { return wizardDisplayTitle(m_title); }
    bool hasHeightForWidth() const override { return true; }
    // A title without lines still gets the height of one. For a 48-pixel font the line height is
    // 47.04 rounded to 47, plus 4, so 51: one line needs 51 + 28 = 79 and two need 130. The
    // compact form, at 30 pixels with a margin of 10, needs 53 for one line.
    int heightForWidth(int width) const override { return std::max<qsizetype>(1, lines(width).size()) * lineHeight() + margin() * 2; }
    QSize sizeHint() const override { return {lineAdvance(QFontMetrics(font()), displayText()) + 2 * margin(), lineHeight() + 2 * margin()}; }
    QSize minimumSizeHint() const override { return {0, lineHeight() + 2 * margin()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (width() <= 0 || height() <= 0)
            return;
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), picture(HarryPotterScope::houseOf(this)));
    }

private:
    int margin() const { return m_compact ? 10 : 14; }
    int lineHeight() const { return qRound(font().pixelSize() * 0.98) + 4; }
    QStringList lines(int width) const
    {
        const int available = std::max(1, width - 2 * margin());
        const QString text = textForLines(displayText(), available, 2);
        QTextLayout layout(text, font());
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QStringList result;
        const QFontMetrics metrics(font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(available);
            // The second line is the last. It takes all the text still left, not just what the
            // layout would put there, and elides it to the width, so a long title ends in an
            // ellipsis instead of growing a third line.
            if (result.size() == 1) {
                result << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, available);
                break;
            }
            result << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return result;
    }
    const QImage &picture(WizardHouse house)
    {
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        // Title and font are fixed at construction, so the size in device pixels is enough to tell
        // whether the set in hand still fits. Otherwise wizardTitlePictures gives a kept set or
        // makes a new one.
        if (!m_pictures || m_picturesFor != pixels) {
            m_pictures = wizardTitlePictures(displayText(), font(), lines(width()), margin(), lineHeight(), m_compact ? 3.2 : 4.2,
                                             pixels, ratio);
            m_picturesFor = pixels;
        }
        // A reference into the shared set: what is composed here is there for a later title with
        // the same key. The house's number is the index, so it has to stay within 0 to 2.
        QImage &composed = m_pictures->houses[std::size_t(house)];
        if (composed.isNull()) {
            const WizardHouses::Palette &colours = WizardHouses::palette(house);
            composed = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            composed.fill(Qt::transparent);
            QPainter p(&composed);
            // Drawn from back to front: the glow in the house's deep colour, the wider black glow,
            // the dark outline and last the fill. Putting the outline after the fill would cover
            // the letters' edges.
            const QColor glowColours[2] = {colours.deep, Qt::black};
            for (int i = 0; i < 2; ++i)
                p.drawImage(QPointF(0, 0), wizardTinted(m_pictures->glows[i], glowColours[i]));
            p.drawImage(QPointF(0, 0), wizardTinted(m_pictures->outline, QColor(0, 0, 0, 235)));
            p.drawImage(QPointF(0, 0), wizardTinted(m_pictures->fill, colours.accent));
            p.end();
            // Set only after composing. The masks carry a ratio of 1, so a painter on an image
            // with a ratio of 2 would draw them at twice their size.
            composed.setDevicePixelRatio(ratio);
        }
        return composed;
    }

    QString m_title;
    bool m_compact;
    std::shared_ptr<WizardTitlePictures> m_pictures;
    QSize m_picturesFor;
};

// A card takes milliseconds to build and lay out, all in the frame of a change of house: the
// houses' cards are made ahead, one a turn of the event loop while a card shows, and a change takes
// its card made. Cards made ahead belong to the window that shows the last card taken.
struct CardsAhead {
    // The pointers empty themselves when a card or window is destroyed elsewhere. Cards waiting
    // here have no parent; `shown` is only observed, since the page holds that card.
    std::array<QPointer<QWidget>, 3> cards;
    QPointer<QWidget> shown;
    QPointer<QWidget> owner;
};

CardsAhead &cardsAhead()
{
    static CardsAhead ahead;
    return ahead;
}

// Makes one missing card and queues itself for the next. From an empty table three turns make
// three cards, and the fourth finds nothing missing and ends the chain. The shown house gets one
// as well, as its slot was emptied when its card was taken.
void makeCardAhead()
{
    CardsAhead &ahead = cardsAhead();
    QWidget *window = ahead.shown ? ahead.shown->window() : nullptr;
    // A card that has not been placed is its own window. There is then no window to tie new cards
    // to, so nothing is made.
    if (!window || window == ahead.shown)
        return;
    if (window != ahead.owner) {
        // Cards made for an earlier window go with the change of owner. Deleting them empties
        // their pointers, and the loop below makes them anew.
        for (QPointer<QWidget> &card : ahead.cards)
            delete card.data();
        ahead.owner = window;
    }
    for (WizardHouse house : {WizardHouse::Gryffindor, WizardHouse::Hufflepuff, WizardHouse::Slytherin}) {
        QPointer<QWidget> &made = ahead.cards[std::size_t(house)];
        if (made)
            continue;
        QWidget *card = identityCard(house);
        // Resolves style and layout now, so that this work does not fall into the frame in which
        // the house changes.
        card->ensurePolished();
        card->layout()->activate();
        // A card without a parent would outlive its window, so the window's end deletes it. The
        // card is also the connection's context, which removes the connection if the card goes
        // first.
        QObject::connect(window, &QObject::destroyed, card, [card] { delete card; });
        made = card;
        QTimer::singleShot(0, qApp, makeCardAhead);
        return;
    }
}

QWidget *takeCard(WizardHouse house)
{
    CardsAhead &ahead = cardsAhead();
    // Emptying the slot passes the card to the caller, so the same widget is not handed out twice.
    QWidget *card = std::exchange(ahead.cards[std::size_t(house)], nullptr);
    // Once taken, the card's life is up to the page it is placed in. Left connected, the old
    // window's end would delete it even if it had moved elsewhere.
    if (card && ahead.owner)
        QObject::disconnect(ahead.owner, &QObject::destroyed, card, nullptr);
    if (!card)
        card = identityCard(house);
    ahead.shown = card;
    // Queued and not called directly, because the caller first has to place the card:
    // makeCardAhead needs the window it ends up in.
    QTimer::singleShot(0, qApp, makeCardAhead);
    return card;
}

} // namespace

namespace WizardSkins {

QWidget *housePageBackdrop(WizardHouse house, QWidget *child)
{
    return new HouseBackdrop(house, child);
}

// Each call gives a separate card that the caller has to place or delete, and it becomes the one
// whose window the cards made ahead are tied to.
QWidget *houseIdentityCard(WizardHouse house)
{
    return takeCard(house);
}

QWidget *harryPotterTitle(const QString &title, bool compact)
{
    return new WizardHarryPotterTitle(title, compact);
}

} // namespace WizardSkins

namespace ThemedPieces {

QWidget *wizardHousePageBackdrop(WizardHouse house, QWidget *child)
{
    return WizardSkins::housePageBackdrop(house, child);
}

QWidget *wizardHarryPotterTitle(const QString &title, bool compact)
{
    return WizardSkins::harryPotterTitle(title, compact);
}

} // namespace ThemedPieces
