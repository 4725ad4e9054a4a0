/*
 * Runs the scene drawn over the host while the experience is on: a faded house picture along the
 * bottom, a layer of moving pieces and a toolbar with the house ribbon and the exit pill.
 * WizardHouseStage holds the shared state and hands it to the layers. sync() takes in the active
 * flag, the motion flag and the house and passes them on. Loop ticks, pointer moves and the
 * arriving atlas end in refresh(), which gives the magic layer one complete input and then settles
 * the cursor. House pictures are scaled ahead on workers and stored on the GUI thread.
 */
#include "features/special_experience/harry_potter/harry_potter_stage.h"

#include "core/theme.h"
#include "features/special_experience/experience_animation.h"
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/harry_potter/harry_potter_house.h"
#include "features/special_experience/stage_layers.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/decoded_image_cache.h"
#include "shared/paint_cache.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Theme::withAlpha;

constexpr int kCrossFadeMs = 520;
constexpr int kRibbonMs = 180;
const QString kAtlas = QStringLiteral(":/assets/harry_potter/realistic-sprite-atlas.png");

QString overlayPicture(WizardHouse house)
{
    return QStringLiteral(":/assets/harry_potter/") + WizardHouses::keyName(house) + QStringLiteral("-overlay.png");
}

// The house picture at `pixels` wide, faded to 0.16. Touches nothing shared, so it runs on a worker too.
QImage fadedOverlay(const QImage &source, int pixels, qreal ratio)
{
    // The height follows from the proportions: a 2000 by 500 source at 1600 pixels becomes 1600 by
    // 400, which at a ratio of 2 covers 800 by 200 on the widget. The conversion gives the
    // premultiplied format that the painter blends fastest.
    const QImage full = source.scaledToWidth(pixels, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage faded(full.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    // The fade is baked into the pixels, so a paint at rest is a plain copy and the cross-fade
    // needs only its own opacity on top.
    painter.setOpacity(0.16);
    painter.drawImage(0, 0, full);
    painter.end();
    faded.setDevicePixelRatio(ratio);
    return faded;
}

} // namespace

// The house picture along the bottom at 0.16, cross-faded to the next house.
class WizardPictureLayer : public QWidget {
public:
    WizardPictureLayer()
    {
        setObjectName(QStringLiteral("harry-potter-picture-layer"));
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleName(QString());
        m_fade = ExperienceAnimation::controller(this, kCrossFadeMs);
        QObject::connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // The first house appears at once even with `animate` set, because there is no current house
    // yet to fade from. Asking for the house already shown returns early and leaves a running fade
    // alone.
    void setHouse(WizardHouse house, bool animate)
    {
        if (m_current && *m_current == house)
            return;
        m_previous = animate ? m_current : std::nullopt;
        m_current = house;
        setProperty("pictureKey", QStringLiteral("harry-potter-realistic-overlay-") + WizardHouses::keyName(house));
        // Stopped first so that a change during a fade starts its own from the beginning. Without
        // animation this also ends a fade that is still running.
        m_fade->stop();
        if (m_previous)
            m_fade->start();
        update();
    }
    bool isCrossFading() const { return m_fade->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_current)
            return;
        QPainter painter(this);
        // At rest the fade counts as 1, so m_previous may stay set after the animation ends
        // without being drawn. At 0.25 the old picture is drawn with 0.75 and the new one with
        // 0.25, which on pictures already at 0.16 makes 0.12 and 0.04.
        const double fade = isCrossFading() ? m_fade->currentValue().toDouble() : 1.0;
        ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &) {
            if (m_previous && fade < 1)
                draw(painter, *m_previous, 1 - fade);
            draw(painter, *m_current, fade);
        });
    }

private:
    // Scaled to the width and faded to 0.16 once per width and house; at rest it is copied as it is.
    void draw(QPainter &painter, WizardHouse house, double opacity)
    {
        QImage &scaled = m_scaled[int(house)];
        const qreal ratio = devicePixelRatioF();
        const int pixels = qRound(width() * ratio);
        // Compared in device pixels, so a change of the screen's ratio makes a new picture as well
        // as a change of width does.
        if (scaled.isNull() || scaled.width() != pixels) {
            // Without a source or a width nothing is drawn and nothing is stored, so the next
            // paint tries again.
            const QImage source = ExperienceAssets::picture(overlayPicture(house));
            if (source.isNull() || pixels <= 0)
                return;
            scaled = fadedOverlay(source, pixels, ratio);
            prepareOthers(house, pixels, ratio);
        }
        painter.setOpacity(opacity);
        const QSizeF size = scaled.deviceIndependentSize();
        // Centred across and set on the bottom edge. A picture 200 high in a layer 600 high starts
        // at 400; one higher than the layer starts above it and loses its top.
        painter.drawImage(QPoint(qRound((width() - size.width()) / 2), qRound(height() - size.height())), scaled);
        painter.setOpacity(1);
    }

    // The other houses at this width, made on a worker while this one shows, so a change of house
    // cross-fades at once instead of scaling two pictures within its first frame.
    void prepareOthers(WizardHouse shown, int pixels, qreal ratio)
    {
        for (WizardHouse house : {WizardHouse::Gryffindor, WizardHouse::Hufflepuff, WizardHouse::Slytherin}) {
            const int index = int(house);
            // Passes over the shown house, houses that already have this width and houses a worker
            // is making at this width. A paint during a cross-fade can thus call this again
            // without doubling the work.
            if (house == shown || m_scaled[index].width() == pixels || m_preparing[index] == pixels)
                continue;
            const QImage source = ExperienceAssets::picture(overlayPicture(house));
            if (source.isNull())
                continue;
            // Noted before the worker starts; a later request for another width overwrites it,
            // which marks the earlier result as outdated.
            m_preparing[index] = pixels;
            // The watcher is a child of the layer, so if the layer goes the callback goes with it.
            // The worker has its own reference to the source image and does not touch the layer.
            auto *watcher = new QFutureWatcher<QImage>(this);
            QObject::connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, index, pixels] {
                watcher->deleteLater();
                // Drops a result that a later request has overtaken. If the width goes from A to B
                // and back to A, two workers may make A: the first to arrive resets the note to 0,
                // and the second finds 0 and leaves.
                if (m_preparing[index] != pixels)
                    return;
                m_preparing[index] = 0;
                // The picture may have been made by a paint in the meantime, or the layer may have
                // been resized without a new request. It is stored only where it is still missing
                // and still fits.
                if (m_scaled[index].width() != pixels && qRound(width() * devicePixelRatioF()) == pixels)
                    m_scaled[index] = watcher->result();
            });
            watcher->setFuture(QtConcurrent::run(fadedOverlay, source, pixels, ratio));
        }
    }

    std::optional<WizardHouse> m_current;
    std::optional<WizardHouse> m_previous;
    QImage m_scaled[3];
    int m_preparing[3] = {0, 0, 0};   // the width each house is being made at on a worker, 0 when none
    QVariantAnimation *m_fade;
};

// Mist, stars, the object and the wand; a frame repaints only the boxes of the pieces that moved,
// so the page beneath is painted again there alone.
class WizardMagicLayer : public QWidget {
public:
    WizardMagicLayer()
    {
        setObjectName(QStringLiteral("harry-potter-magic-layer"));
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setInput(const WizardLayerInput &input)
    {
        if (input == m_input)
            return;
        // The change is worked out from the old input and the new one, so it has to come before
        // the assignment. Done afterwards, both would be equal and the places the pieces left
        // would not be cleared.
        const QRegion change = wizardLayerChange(size(), m_input, input);
        m_input = input;
        update(change);
    }
    const WizardLayerInput &input() const { return m_input; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        ExperienceKit::paintPerRect(painter, event->region(), [&](const QRect &exposed) {
            paintWizardLayer(painter, size(), m_input, exposed);
        });
    }

private:
    WizardLayerInput m_input;
};

// The house's initial, name and element with its motto; its colours ease over 180 ms.
class WizardHouseRibbon : public QWidget {
public:
    WizardHouseRibbon(QWidget *parent) : QWidget(parent)
    {
        m_blend = ExperienceAnimation::controller(this, kRibbonMs);
        QObject::connect(m_blend, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        setFixedHeight(kHeight);
    }
    void setHouse(WizardHouse house, bool animate)
    {
        // m_house starts with a valid house, so m_built is needed to tell that value from one
        // really set. Without it a first call for that same house would leave the ribbon without
        // name, width or colours.
        if (m_house == house && m_built)
            return;
        // The first time the blend starts from the new house's own colours, so nothing seems to
        // change from a house that was not shown.
        m_from = m_built ? WizardHouses::palette(m_house) : WizardHouses::palette(house);
        m_house = house;
        m_built = true;
        setObjectName(QStringLiteral("harry-potter-house-") + WizardHouses::keyName(house));
        m_blend->stop();
        if (animate)
            m_blend->start();
        // A width of 0 means the three have not been measured. The fonts and texts are the same
        // for the ribbon's whole life, so once is enough.
        const bool first = m_widths[0] == 0;
        if (first) {
            for (WizardHouse each : {WizardHouse::Gryffindor, WizardHouse::Hufflepuff, WizardHouse::Slytherin})
                m_widths[std::size_t(each)] = widthFor(each);
        }
        setFixedWidth(m_widths[std::size_t(house)]);
        update();
        // The other houses' ribbons are as wide as their texts: their shadows are blurred while
        // this one shows, before a change of house needs them.
        if (first) {
            QTimer::singleShot(0, this, [this] {
                for (int width : m_widths)
                    shadowFor(width);
            });
        }
    }
    WizardHouse house() const { return m_house; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double t = m_blend->state() == QAbstractAnimation::Running ? m_blend->currentValue().toDouble() : 1.0;
        const WizardHouses::Palette &to = WizardHouses::palette(m_house);
        // Each channel moves in a straight line: from 0.2 to 0.6 at t = 0.25 gives 0.3. The
        // results go into the cache key below, so a step of the blend paints anew while a ribbon
        // at rest keeps its key.
        const auto mix = [t](const QColor &a, const QColor &b) {
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                    float(a.blueF() + (b.blueF() - a.blueF()) * t));
        };
        const QColor deep = mix(m_from.deep, to.deep);
        const QColor accent = mix(m_from.accent, to.accent);
        const QColor text = AppTheme::of(this).bodyText;
        QPainter target(this);
        // Repainted with every frame of the magic layer below it: kept until the colours move.
        m_cache.draw(target, this, qHashMulti(0, int(m_house), deep.rgba(), accent.rgba(), text.rgba()), [&](QPainter &painter) {
            paintRibbon(painter, deep, accent, text);
        });
    }

private:
    void paintRibbon(QPainter &painter, const QColor &deep, const QColor &accent, const QColor &text)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        // The box is inset by 8 and 6, which leaves the shadow some room within the widget. A
        // ribbon 218 wide gets a box 202 by 50 at (8, 6), and the inner area is 178 by 32 at (20,
        // 15).
        const QRectF box = boxFor(width());
        const QPainterPath shape = shapeFor(width());
        // Painted before the shape, which covers the part of the shadow beneath it.
        paintShadow(painter, withAlpha(deep, 0.44));
        painter.setPen(QPen(withAlpha(accent, 0.95), 1.6));
        painter.setBrush(withAlpha(deep, 0.92));
        painter.drawPath(shape);
        const QRectF inner = box.adjusted(12, 9, -12, -9);
        painter.setFont(initialFont());
        painter.setPen(accent);
        const int initialWidth = QFontMetrics(initialFont()).horizontalAdvance(WizardHouses::initial(m_house));
        painter.drawText(QRectF(inner.left(), inner.top(), initialWidth + 2, inner.height()), Qt::AlignCenter,
                         WizardHouses::initial(m_house));
        const QRectF texts(inner.left() + initialWidth + 8, inner.top(), std::min(190.0, inner.width() - initialWidth - 8),
                           inner.height());
        const QFontMetrics nameMetrics(nameFont());
        const QFontMetrics lineMetrics(lineFont());
        painter.setLayoutDirection(Qt::RightToLeft);
        painter.setFont(nameFont());
        // Centres the two lines as one block. With heights of 16 and 12 around a centre of 31, the
        // name starts at 31 - 14 = 17 and the line below it at 33.
        const double top = texts.center().y() - (nameMetrics.height() + lineMetrics.height()) / 2.0;
        painter.drawText(QRectF(texts.left(), top, texts.width(), nameMetrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                         nameMetrics.elidedText(WizardHouses::persianName(m_house), Qt::ElideRight, int(texts.width())));
        painter.setFont(lineFont());
        painter.setPen(withAlpha(text, 0.76));
        painter.drawText(QRectF(texts.left(), top + nameMetrics.height(), texts.width(), lineMetrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, lineMetrics.elidedText(lineText(), Qt::ElideRight, int(texts.width())));
    }

    static constexpr int kHeight = 62;
    static QRectF boxFor(int width) { return QRectF(0, 0, width, kHeight).adjusted(8, 6, -8, -6); }
    static QPainterPath shapeFor(int width)
    {
        QPainterPath shape;
        shape.addRoundedRect(boxFor(width), 18, 18);
        return shape;
    }
    static constexpr double kShadowSigma = 24 / 2.0;
    static QRectF shadowArea(int width)
    {
        // Three sigmas out a Gaussian blur has practically faded to nothing: a sigma of 12 gives a
        // reach of 36. A ribbon 218 wide then needs an area of 274 by 122 starting at (-28, -30),
        // beyond the widget itself.
        const double reach = std::ceil(kShadowSigma * 3);
        return boxFor(width).adjusted(-reach, -reach, reach, reach);
    }
    // The shadow of a ribbon `width` wide, blurred once per width and coloured on every frame of
    // the blend.
    const QImage &shadowFor(int width)
    {
        // Shadows are made in device pixels, so those of another ratio are of no use and are
        // dropped together. The returned reference points into m_shadows and should be used before
        // the next width is added.
        const qreal ratio = devicePixelRatioF();
        if (m_shadowRatio != ratio) {
            m_shadows.clear();
            m_shadowRatio = ratio;
        }
        const auto kept = m_shadows.constFind(width);
        if (kept != m_shadows.cend())
            return *kept;
        const QRectF area = shadowArea(width);
        // The minimum of one pixel keeps the image from being null, on which the painter below
        // could not work.
        QImage shadow((area.size() * ratio).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        // Moves the area's corner, which lies at negative coordinates, to the image's origin.
        // Without it the shape would sit at the upper left and its blur would be cut off there.
        p.translate(-area.topLeft());
        // White, so that only the alpha carries the shape. paintShadow tints it, and the blur need
        // not be repeated for each colour of the blend.
        p.fillPath(shapeFor(width), Qt::white);
        p.end();
        shadow = ExperienceKit::blurred(shadow, kShadowSigma * ratio);
        shadow.setDevicePixelRatio(ratio);
        return m_shadows[width] = shadow;
    }
    void paintShadow(QPainter &painter, const QColor &colour)
    {
        // Placed by the same shadowArea the image was made from, so shadow and shape stay aligned.
        painter.drawImage(shadowArea(width()).topLeft(), wizardTinted(shadowFor(width()), colour));
    }
    int widthFor(WizardHouse house) const
    {
        const QFontMetrics initial(initialFont());
        const QFontMetrics name(nameFont());
        const QFontMetrics line(lineFont());
        // Two pixels of slack: measured here and shaped again when painted, a line cut to its own
        // width lost its last letters.
        const int texts = std::min(190, 2 + std::max(name.horizontalAdvance(WizardHouses::persianName(house)),
                                                     line.horizontalAdvance(lineText(house))));
        // Mirrors the insets of paintRibbon. An initial 20 wide and texts of 150 give 12 + 20 + 8
        // + 150 + 12 + 16 = 218; the inner area there is 218 - 40 = 178, and less 20 and 8 the
        // texts get their 150 back. Both sides cap the texts at 190, beyond which they are elided.
        return 12 + initial.horizontalAdvance(WizardHouses::initial(house)) + 8 + texts + 12 + 16;
    }

    static QFont initialFont() { return WizardHouses::font(25, 900, true, WizardHouses::displayFamilies()); }
    static QFont nameFont() { return WizardHouses::font(12, 900); }
    static QFont lineFont() { return WizardHouses::font(9, 400); }
    QString lineText() const { return lineText(m_house); }
    static QString lineText(WizardHouse house) { return WizardHouses::element(house) + QStringLiteral(" • ") + WizardHouses::motto(house); }

    WizardHouse m_house = WizardHouse::Gryffindor;
    WizardHouses::Palette m_from;
    bool m_built = false;
    QVariantAnimation *m_blend;
    PaintCache m_cache;
    std::array<int, 3> m_widths{};   // by house, measured when first built
    QHash<int, QImage> m_shadows;    // by width
    qreal m_shadowRatio = 0;
};

namespace {

// A button that paints all of itself: the icon stands in the middle of the 40-pixel square, and a
// light disc lies under it for the mouse or for keyboard focus. The accessible name is read from
// the tooltip, so the tooltip has to be set first.
class WizardCloseButton : public QAbstractButton {
public:
    explicit WizardCloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("harry-potter-exit-button"));
        setToolTip(QStringLiteral("خروج از هاگوارتز"));
        setAccessibleName(toolTip());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || showsKeyboardFocus(this)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 24));
            painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        paintIcon(painter, AppIcon::CloseRounded, QRectF(10, 10, 20, 20), AppTheme::of(this).displayText);
        paintFocusRing(painter, this, QRectF(rect()), width() / 2.0);
    }
};

// The object's name and the close button on a dark pill. It sits over the animated layer, so a blur
// of what lies behind it would be made again on every frame; the nearly opaque fill stands alone.
class WizardItemPill : public QWidget {
public:
    WizardItemPill(std::function<void()> onExit, QWidget *parent) : QWidget(parent)
    {
        m_close = new WizardCloseButton(this);
        // The handler lives in the connection and may be empty, in which case a click does
        // nothing.
        QObject::connect(m_close, &QAbstractButton::clicked, this, [onExit = std::move(onExit)] {
            if (onExit)
                onExit();
        });
        setFixedHeight(44);
    }
    void setItem(WizardFloatingItem item)
    {
        m_name = wizardItemName(item);
        setProperty("itemName", m_name);
        // The pill's natural width: 11 at the right, the name, a gap of 8, the button's 40 and 4
        // at the left. A name 80 wide gives 143. The toolbar may narrow it afterwards.
        setFixedWidth(11 + QFontMetrics(nameFont()).horizontalAdvance(m_name) + 8 + m_close->width() + 4);
        update();
    }
    QString name() const { return m_name; }
    QAbstractButton *closeButton() const { return m_close; }

protected:
    // The button stays 4 from the left edge whatever the width, so narrowing the pill takes room
    // from the name and not from the button.
    void resizeEvent(QResizeEvent *) override { m_close->move(4, (height() - m_close->height()) / 2); }
    void paintEvent(QPaintEvent *) override
    {
        const QColor text = AppTheme::of(this).bodyText;
        QPainter target(this);
        // Over the page, so repainted with every scrolled frame: kept until the name or its colour changes.
        m_cache.draw(target, this, qHashMulti(0, m_name, text.rgba()), [&](QPainter &painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), 18, 18);
            painter.setClipPath(clip);
            painter.fillRect(rect(), QColor::fromRgba(0xD9140D18));
            // Here `text` is still the colour; the rectangle declared below takes over the name,
            // so the pen has to be set before it.
            painter.setPen(text);
            painter.setFont(nameFont());
            painter.setLayoutDirection(Qt::RightToLeft);
            // QRect::right() is the last pixel inside, so for a button from 4 to 43 the text
            // starts at 51. At a width of 143 it gets 143 - 43 - 8 - 11 = 81, one more than a name
            // of 80 needs. In a narrowed pill the name is elided.
            const QRectF text(m_close->geometry().right() + 8, 0, width() - m_close->geometry().right() - 8 - 11, height());
            painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                             QFontMetrics(nameFont()).elidedText(m_name, Qt::ElideRight, int(text.width())));
        });
    }

private:
    static QFont nameFont() { return WizardHouses::font(10, 800); }

    QString m_name;
    WizardCloseButton *m_close;
    PaintCache m_cache;
};

} // namespace

// The ribbon at the left, the pill at the right, on one row; the rest of the layer lets the pointer
// through.
class WizardHouseToolbar : public StageControlLayer {
public:
    static constexpr int kTop = 56 + 12;

    explicit WizardHouseToolbar(std::function<void()> onExit) : StageControlLayer(QStringLiteral("harry-potter-toolbar"))
    {
        m_ribbon = new WizardHouseRibbon(this);
        m_pill = new WizardItemPill(std::move(onExit), this);
        m_pill->setObjectName(QStringLiteral("harry-potter-floating-item-name"));
        // Both controls are centred on the higher one's row. The ribbon, 62 high, sits at 68; the
        // pill, 44 high, at 68 + 9 = 77.
        addControl(m_ribbon, [this](QSize, const QWidget &ribbon) { return QPoint(18, kTop + (rowHeight() - ribbon.height()) / 2); });
        addControl(m_pill, [this](QSize size, const QWidget &pill) {
            return QPoint(size.width() - 18 - pill.width(), kTop + (rowHeight() - pill.height()) / 2);
        });
    }
    void set(WizardFloatingItem item, WizardHouse house, bool animate)
    {
        // The order matters: fitPill needs the new ribbon's width, and setItem gives the pill its
        // natural width back before fitPill limits it. place() comes last, because the pill's
        // position depends on its final width.
        m_ribbon->setHouse(house, animate);
        m_pill->setItem(item);
        fitPill();
        place();
    }
    WizardHouseRibbon *ribbon() const { return m_ribbon; }
    WizardItemPill *pill() const { return m_pill; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The pill's width is settled before the base class handles the resize.
        fitPill();
        StageControlLayer::resizeEvent(event);
    }

private:
    int rowHeight() const { return std::max(m_ribbon->height(), m_pill->height()); }
    void fitPill()
    {
        // The room left beside the ribbon and the margins of 18 at both sides. A layer 400 wide
        // with a ribbon of 218 leaves 146, so a pill of 143 fits; at 300 wide it is cut to 46.
        // Below that the value stops at 0 and does not go negative.
        const int free = std::max(0, width() - 36 - m_ribbon->width());
        m_pill->setFixedWidth(std::min(m_pill->width(), free));
    }

    WizardHouseRibbon *m_ribbon;
    WizardItemPill *m_pill;
};

WizardHouseStage::WizardHouseStage(ExperienceHost *host, std::function<void()> onExit, quint64 seed)
    : QObject(host), m_host(host), m_random(seed)
{
    m_picture = new WizardPictureLayer;
    m_magic = new WizardMagicLayer;
    m_toolbar = new WizardHouseToolbar(std::move(onExit));
    host->addLayer(m_picture, true);
    host->addLayer(m_magic, true);
    host->addLayer(m_toolbar, false);
    // Hidden until the first sync() with an active stage shows them.
    for (QWidget *layer : {static_cast<QWidget *>(m_picture), static_cast<QWidget *>(m_magic), static_cast<QWidget *>(m_toolbar)})
        layer->hide();
    // Decoded ahead, so a change of house draws its picture at once.
    ExperienceAssets::hold(this, {overlayPicture(WizardHouse::Gryffindor), overlayPicture(WizardHouse::Hufflepuff),
                                    overlayPicture(WizardHouse::Slytherin)});
    // Comes after the layers are made, since a finished decode calls refresh(), which uses the
    // magic layer and the toolbar.
    loadAtlas();
}

WizardHouseStage::~WizardHouseStage() = default;

// Turning a layer pointer into a QWidget pointer needs the layer's full class, and those classes
// are defined in this file.
QWidget *WizardHouseStage::pictureLayer() const { return m_picture; }
QWidget *WizardHouseStage::magicLayer() const { return m_magic; }
QWidget *WizardHouseStage::toolbar() const { return m_toolbar; }

double WizardHouseStage::loopValue() const
{
    // Without a loop animation the scene stands at 0, which is how it looks with motion switched
    // off.
    return m_motion ? m_motion->currentValue().toDouble() : 0.0;
}

WizardLayerInput WizardHouseStage::layerInput() const
{
    return {loopValue(), m_item, m_seed, m_pointer, m_house, m_motionEnabled, m_atlas};
}

void WizardHouseStage::loadAtlas()
{
    // An atlas already decoded is taken at once. Otherwise the scene starts without one and gets
    // it when the decode ends.
    if (QImage found = DecodedImageCache::find(kAtlas, {}); !found.isNull()) {
        m_atlas = found;
        return;
    }
    const SharedFuture<QImage> future = DecodedImageCache::decode(kAtlas, {});
    QPointer<WizardHouseStage> self(this);
    // Stage and future are passed as parameters because those are kept in the coroutine's frame.
    // Captures would belong to the lambda object, which is gone after this statement while the
    // coroutine is still waiting.
    spawn([](QPointer<WizardHouseStage> self, SharedFuture<QImage> future) -> QCoro::Task<> {
        QImage image = co_await future;
        // The stage may have been destroyed during the wait, which empties the QPointer. A failed
        // decode gives a null image and leaves m_atlas as it was.
        if (!self || image.isNull())
            co_return;
        self->m_atlas = image;
        self->refresh();
    }(self, future));
}

void WizardHouseStage::sync(bool active, bool motionEnabled, WizardHouse house)
{
    // The three comparisons look at the old state, so they have to be made before the members are
    // overwritten.
    const bool switchedOn = active && !m_active;
    const bool houseChanged = house != m_house;
    const bool motionChanged = active != m_active || motionEnabled != m_motionEnabled;
    m_active = active;
    m_motionEnabled = motionEnabled;
    m_house = house;
    // Picked before the motion starts, as a tick of the loop calls refresh() and should find the
    // new object in place. Each switching on picks again; a change of house alone keeps the
    // object.
    if (switchedOn)
        pickSceneItem();
    if (motionChanged)
        syncMotion();
    // A position kept from before would put the wand at an old place when motion returns.
    if (!active || !motionEnabled)
        m_pointer.reset();
    // On switching on, the house is simply there: fades run only for a change seen while the stage
    // is shown. The ribbon needs no houseChanged here because it ignores the house it already has.
    m_picture->setHouse(house, houseChanged && !switchedOn && motionEnabled);
    m_toolbar->set(m_item, house, !switchedOn && motionEnabled);
    // Raising in this order leaves the toolbar on top, where its button can be clicked, with the
    // magic layer over the picture.
    for (QWidget *layer : {static_cast<QWidget *>(m_picture), static_cast<QWidget *>(m_magic), static_cast<QWidget *>(m_toolbar)}) {
        layer->setVisible(active);
        if (active)
            layer->raise();
    }
    refresh();
}

// Draws the object and its course from the stage's seeded generator. The same seed gives the same
// scenes only while the order and number of the draws stay as they are.
void WizardHouseStage::pickSceneItem()
{
    int a = m_random.nextInt(kWizardFloatingItems);
    // Steps on by 1 to n - 1 places, which cannot come back to the same object. With five objects
    // and 3 drawn again, a second draw of 0 to 3 leads to 4, 0, 1 or 2. At least two kinds are
    // needed for this.
    if (m_hasPickedItem && WizardFloatingItem(a) == m_item)
        a = (a + 1 + m_random.nextInt(kWizardFloatingItems - 1)) % kWizardFloatingItems;
    m_hasPickedItem = true;
    m_item = WizardFloatingItem(a);
    WizardMotionSeed seed;
    // Phases fall between 0.08 and 0.92 and so keep clear of both ends of the range; the speeds
    // below are whole, 1 or 2.
    seed.phaseX = 0.08 + 0.84 * m_random.nextDouble();
    seed.phaseY = 0.08 + 0.84 * m_random.nextDouble();
    seed.speedX = 1 + m_random.nextInt(2);
    seed.speedY = 1 + m_random.nextInt(2);
    seed.spin = m_random.nextBool() ? 1 : -1;
    m_seed = seed;
}

// Keeps a loop animation only while the stage is active with motion on, so a still or hidden stage
// has no timer running. Calling it again while the loop runs changes nothing.
void WizardHouseStage::syncMotion()
{
    if (m_active && m_motionEnabled) {
        if (!m_motion) {
            m_motion = ExperienceAnimation::controller(this, kLoopMs, -1);
            connect(m_motion, &QVariantAnimation::valueChanged, this, &WizardHouseStage::refresh);
        }
        if (m_motion->state() != QAbstractAnimation::Running)
            m_motion->start();
        return;
    }
    // Deleted and not just stopped, so loopValue() goes back to 0 at once. Clearing the pointer is
    // what tells the next start to make a new one.
    delete m_motion;
    m_motion = nullptr;
}

// To be called after a change to the item, seed, pointer, house, motion or atlas. setInput ignores
// an equal input, so a call too many costs no repaint.
void WizardHouseStage::refresh()
{
    m_magic->setInput(layerInput());
    updateCursor();
}

void WizardHouseStage::movePointer(std::optional<QPointF> position)
{
    // A position counts only while the wand can be shown. An empty one always passes, so that the
    // wand can be taken away whatever the state.
    if (position && !(m_active && m_motionEnabled))
        return;
    if (position == m_pointer)
        return;
    m_pointer = position;
    refresh();
}

void WizardHouseStage::updateCursor()
{
    // The wand stands in for the pointer; over the toolbar the pointer is its own again.
    const bool hide = m_pointer && m_active && m_motionEnabled
        && !m_toolbar->mask().contains(m_toolbar->mapFrom(m_host, m_pointer->toPoint()));
    // The position is in the host's coordinates and was mapped to the toolbar's for the test.
    // Passing an empty value withdraws the blank cursor, which also happens when motion or the
    // stage is switched off.
    m_host->setStageCursor(hide ? std::optional(Qt::BlankCursor) : std::nullopt);
}
