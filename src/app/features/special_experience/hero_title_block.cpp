/*
 * Lays out and paints a hero title as a column: an optional kicker, up to two elided title lines
 * with a shadow, then a bar beside a label. Measuring and painting both go through linesAt() and
 * titleLineHeight(), so the height given to the layout fits what paintEvent() draws. The shadowed
 * title is a pixmap held twice: by the widget until its next resize, and by a cache shared between
 * widgets, from which paintEvent() refills the widget's copy.
 */
#include "features/special_experience/hero_title_block.h"

#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_kit.h"
#include "shared/controls.h"
#include "shared/text_bounds.h"

#include <QCache>
#include <QPainter>

#include <cmath>

QPixmap keptHeroTitlePicture(const QString &key, const std::function<QPixmap()> &make)
{
    // Costs in kilobytes: a few titles at a large window's width.
    static QCache<QString, QPixmap> kept(24 * 1024);
    // The comma expression makes the call part of a static's initialiser, so the clearing callback
    // is registered once, on the first call.
    [[maybe_unused]] static const bool released = (releaseKeptPicturesWhenEnded(std::nullopt, [] { kept.clear(); }), true);
    // The cache owns what it returns and may delete it at a later insert, so callers get a copy of
    // the QPixmap.
    if (const QPixmap *found = kept.object(key))
        return *found;
    const QPixmap picture = make();
    // Widened to 64 bits before multiplying. A 1200 x 200 picture is 960000 bytes, a cost of 937,
    // and about 26 of those fit; the floor of 1 keeps tiny pictures from costing nothing.
    const qint64 bytes = qint64(picture.width()) * picture.height() * 4;
    // QCache takes ownership and deletes an object dearer than its whole limit at once, which is
    // why the local copy is returned below.
    kept.insert(key, new QPixmap(picture), int(std::max<qint64>(1, bytes / 1024)));
    return picture;
}

ThemedHeroTitle::ThemedHeroTitle(const QString &title, const HeroTitleStyle &style, QWidget *parent)
    : QWidget(parent), m_title(title), m_style(style)
{
    setAccessibleName(title);
    setAccessibleDescription(QStringLiteral("header"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal ThemedHeroTitle::titleLineHeight() const
{
    // Needs a font sized in pixels: pixelSize() is -1 for one set in points. A 40 px font at 1.12
    // gives 44.8, rounded up to 45.
    return std::ceil(m_style.titleFont.pixelSize() * m_style.lineHeight);
}

QStringList ThemedHeroTitle::linesAt(int width) const
{
    return elidedTextLines(m_title, m_style.titleFont, std::max(1, width), 2, Qt::LeftToRight);
}

QStringList ThemedHeroTitle::lines() const
{
    return linesAt(width());
}

int ThemedHeroTitle::heightForWidth(int width) const
{
    // Must add up the same parts as paintEvent(). Without a kicker, two 45 px lines, a gap of 12
    // and a label 17.4 high make 119.4, so 120.
    qreal height = 0;
    if (!m_style.kicker.isEmpty())
        height += QFontMetricsF(m_style.kickerFont).height() + m_style.kickerGap;
    height += linesAt(width).size() * titleLineHeight();
    height += m_style.barGap + std::max<qreal>(m_style.bar.height(), QFontMetricsF(m_style.labelFont).height());
    return int(std::ceil(height));
}

QSize ThemedHeroTitle::sizeHint() const
{
    // Wide enough for the whole title on one line, with a pixel to spare for rounding; kicker and
    // label don't count.
    const int width = lineAdvance(QFontMetrics(m_style.titleFont), m_title) + 1;
    return {width, heightForWidth(width)};
}

QSize ThemedHeroTitle::minimumSizeHint() const
{
    return {40, heightForWidth(40)};
}

void ThemedHeroTitle::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Line breaks and picture size both depend on the width.
    m_titleCache = QPixmap();
}

void ThemedHeroTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(Qt::LeftToRight);
    qreal y = 0;
    if (!m_style.kicker.isEmpty()) {
        const qreal h = QFontMetricsF(m_style.kickerFont).height();
        p.setFont(m_style.kickerFont);
        p.setPen(m_style.kickerColor);
        p.drawText(QRectF(0, y, width(), h), Qt::AlignLeft | Qt::AlignVCenter, m_style.kicker);
        y += h + m_style.kickerGap;
    }

    const QStringList titleLines = lines();
    const qreal lineHeight = titleLineHeight();
    const qreal blockHeight = titleLines.size() * lineHeight;
    // The lines stand closer than the font's own height: ascenders and descenders reach past their
    // line boxes into the picture's margin, unclipped.
    const qreal reach = m_style.shadowBlur;
    const qreal dpr = devicePixelRatioF();
    if (m_titleCache.isNull()) {
        // Anything that changes the picture's look has to be in the key, or two different titles
        // would share one picture.
        const QString key = QStringList{QStringLiteral("themed"), titleLines.join(QChar(u'\n')), m_style.titleFont.key(),
                                        m_style.titleColor.name(QColor::HexArgb), m_style.shadowColor.name(QColor::HexArgb),
                                        QString::number(m_style.shadowOffset.x()), QString::number(m_style.shadowOffset.y()),
                                        QString::number(m_style.shadowBlur), QString::number(lineHeight), QString::number(width()),
                                        QString::number(dpr)}
                                .join(QChar(u'|'));
        m_titleCache = keptHeroTitlePicture(key, [&] {
            // Room for the blur on all four sides: width 600, two 45 px lines and a blur of 18
            // give 636 x 126.
            const QSize size(int(std::ceil(width() + 2 * reach)), int(std::ceil(blockHeight + 2 * reach)));
            QImage text(size * dpr, QImage::Format_ARGB32_Premultiplied);
            text.setDevicePixelRatio(dpr);
            text.fill(Qt::transparent);
            const auto drawLines = [&](QPainter &painter, const QColor &colour) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setFont(m_style.titleFont);
                painter.setPen(colour);
                for (int i = 0; i < titleLines.size(); ++i)
                    painter.drawText(QRectF(reach, reach + i * lineHeight, width(), lineHeight),
                                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, titleLines[i]);
            };
            {
                // The inner block ends this painter before the image is read for the blur.
                QPainter tp(&text);
                drawLines(tp, m_style.shadowColor);
            }
            // Half the blur, in device pixels: 18 at a ratio of 2 passes 18. Without blur the
            // coloured text itself is the shadow.
            QImage shadow = m_style.shadowBlur > 0 ? ExperienceKit::blurred(text, m_style.shadowBlur / 2 * dpr) : text;
            shadow.setDevicePixelRatio(dpr);
            QPixmap cache(size * dpr);
            cache.setDevicePixelRatio(dpr);
            cache.fill(Qt::transparent);
            {
                QPainter cp(&cache);
                cp.drawImage(m_style.shadowOffset, shadow);
                drawLines(cp, m_style.titleColor);
            }
            return cache;
        });
    }
    // Moved back by the margin, so the text starts at the widget's left edge and at y.
    p.drawPixmap(QPointF(-reach, y - reach), m_titleCache);
    y += blockHeight + m_style.barGap;

    const qreal rowHeight = std::max<qreal>(m_style.bar.height(), QFontMetricsF(m_style.labelFont).height());
    // Centred in the row: a bar 4 high beside a label 18 high starts 7 below the row's top.
    p.fillRect(QRectF(QPointF(0, y + (rowHeight - m_style.bar.height()) / 2), m_style.bar), m_style.barColor);
    p.setFont(m_style.labelFont);
    p.setPen(m_style.labelColor);
    const qreal x = m_style.bar.width() + m_style.labelGap;
    p.drawText(QRectF(x, y, width() - x, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, m_style.label);
}
