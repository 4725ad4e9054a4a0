// The detail page's pieces while the page is in the vault: the chamber behind the page, vault panels
// and headings, the hero's title, frame and play button, and the poster's frame.
#include "features/special_experience/experience_assets.h"
#include "features/special_experience/experience_host.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/hero_title_block.h"
#include "features/special_experience/money_heist/money_heist_painters.h"
#include "features/special_experience/open_experience.h"
#include "features/special_experience/themed_pieces.h"
#include "features/special_experience/themed_skin_support.h"
#include "shared/controls.h"
#include "shared/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace MoneyHeistColors;

namespace {

const QString kMaskPicture = QStringLiteral(":/assets/money_heist/velmo-mask.png");
const QString kChamberPicture = QStringLiteral(":/assets/money_heist/vault-chamber.png");

// Scales the image to fill the box at its own ratio and centres it across. A 1600 by 900 image in
// an 800 by 800 box becomes about 1422 by 800 and starts 311 px left of the box. No clip is set
// here, so the overflow is cut only by the painter's own bounds. A null image or an empty box
// draws nothing.
void drawCovering(QPainter &p, const QImage &image, const QRectF &box, bool alignTop)
{
    if (image.isNull() || box.isEmpty())
        return;
    const QSizeF cover = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QPointF at(box.center().x() - cover.width() / 2, alignTop ? box.top() : box.center().y() - cover.height() / 2);
    p.drawImage(QRectF(at, cover), image);
}

class DetailBackdrop : public CachedBackdrop {
public:
    explicit DetailBackdrop(QWidget *child)
        : CachedBackdrop(child), m_chamber(ExperienceAssets::picture(kChamberPicture))
    {
        setObjectName(QStringLiteral("money-heist-detail-backdrop"));
    }

protected:
    void paintBackdrop(QPainter &p, const QRectF &box) override
    {
        p.fillRect(box, vaultBlack);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(0.22);
        drawCovering(p, m_chamber, box, true);
        p.setOpacity(1);
        // The shade deepens downwards and is solid from 92 percent of the height: in a 1000 px box
        // the chamber has vanished by 920. The route is drawn afterwards, so its lines still show
        // over the solid part.
        p.fillRect(box, ExperienceKit::linearGradient(box, {0, -1}, {0, 1},
                                                      {QColor::fromRgba(0x2A070707), QColor::fromRgba(0xD9070707),
                                                       QColor::fromRgba(0xFF070707)},
                                                      {0, 0.48, 0.92}));
        // A fixed phase of 0 keeps the route still, and its lines come out at 0.55 * 0.18, about
        // 0.1 opacity.
        MoneyRoutePainter{0, 0.18}.paint(p, box.size());
    }

private:
    QImage m_chamber;
};

// A still layer like the backdrop, but with the chamber centred and stronger, and with the mask
// standing at the right. Neither picture is required: a missing one is skipped and the shade and
// route are drawn all the same.
class HeroFrame : public CachedLayer {
public:
    HeroFrame()
        : m_chamber(ExperienceAssets::picture(kChamberPicture)), m_mask(ExperienceAssets::picture(kMaskPicture))
    {
        setObjectName(QStringLiteral("money-heist-hero-frame"));
    }

protected:
    void paintLayer(QPainter &p, const QRectF &box) override
    {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(0.54);
        drawCovering(p, m_chamber, box, false);
        p.setOpacity(1);
        // The shade runs across, from about 0.79 opacity at the left edge to 0.04 from 86 percent
        // of the width, so the chamber shows most clearly on the right.
        p.fillRect(box, ExperienceKit::linearGradient(box, {-1, 0}, {1, 0},
                                                      {QColor::fromRgba(0xC9070707), QColor::fromRgba(0x62070707),
                                                       QColor::fromRgba(0x0A070707)},
                                                      {0, 0.43, 0.86}));
        if (!m_mask.isNull()) {
            // The slot is tied to the right edge and starts 244 px in from it (78 + 166), whatever
            // the box's width. A square mask is fitted to 166 by 166 and centred, leaving 22 px
            // above and below.
            const QRectF slot(box.right() - 78 - 166, box.top() + 88, 166, 210);
            const QSizeF fitted = QSizeF(m_mask.size()).scaled(slot.size(), Qt::KeepAspectRatio);
            p.setOpacity(0.36);
            p.drawImage(QRectF(slot.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_mask);
            p.setOpacity(1);
        }
        // Phase 0.15 freezes the breathing at about 0.7, so with intensity 0.34 the lines get
        // roughly 0.24 opacity.
        MoneyRoutePainter{0.15, 0.34}.paint(p, box.size());
    }

private:
    QImage m_chamber;
    QImage m_mask;
};

// Wraps a content widget in the vault frame. Adding the content to the layout makes it a child of
// the panel, so it is deleted with the panel. With zero margins it covers the whole frame, which
// shows just where the content leaves its background unpainted.
class VaultPanel : public QWidget {
public:
    VaultPanel(QWidget *content, qreal radius, bool emphasised) : m_radius(radius), m_emphasised(emphasised)
    {
        setObjectName(QStringLiteral("money-heist-vault-panel"));
        setProperty("emphasised", emphasised);
        setProperty("radius", radius);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The radius and the emphasis are fixed in the constructor, so the cached picture has no
        // setter that would need to invalidate it.
        m_cache.draw(painter, this, [this](QPainter &p) { paintPanel(p); });
    }

private:
    void paintPanel(QPainter &p)
    {
        // The half pixel inset centres the 1 px border on pixel rows, which keeps it sharp on a
        // screen at scale 1.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, m_radius, m_radius);
        // Both shadows are painted before the fill, which then covers the part of them that falls
        // inside the panel.
        ExperienceKit::paintRoundedBoxShadow(p, box, m_radius, {withAlpha(Qt::black, 0.48), {0, 12}, 24, 0});
        ExperienceKit::paintRoundedBoxShadow(p, box, m_radius, {withAlpha(vaultRed, m_emphasised ? 0.13 : 0.05), {}, 22, 0});
        p.setPen(QPen(withAlpha(m_emphasised ? brass : steelGrey, 0.52), 1));
        p.setBrush(QColor::fromRgba(m_emphasised ? 0xF2171412 : 0xEE131313));
        p.drawPath(shape);
        p.save();
        // The clip bends the ends of the 2 px bar along the rounded corners; without it the bar
        // would stick out at the top left and top right.
        p.setClipPath(shape);
        const QRectF bar(box.left(), box.top(), box.width(), 2);
        p.fillRect(bar, ExperienceKit::linearGradient(bar, {-1, 0}, {1, 0}, {vaultRed, brass, vaultRed}));
        p.restore();
    }

    qreal m_radius;
    bool m_emphasised;
    SizedPaintCache m_cache;
};

// Mixes a child label with a hand-painted badge and bar. The layout mirrors itself in a
// right-to-left interface, but painted shapes do not, so paintEvent picks their sides from
// layoutDirection.
class SectionHeading : public QWidget {
public:
    explicit SectionHeading(const QString &title)
    {
        setObjectName(QStringLiteral("money-heist-section-heading"));
        setFixedHeight(48);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Keeps the badge's 32 px and a gap of 10 free of text. The last spacing does the same for
        // the 54 px bar, so these numbers must change together with those in paintEvent.
        row->addSpacing(32 + 10);
        auto *label = new ElidedLabel(title);
        label->setObjectName(QStringLiteral("section-title"));
        label->setTextFont(moneyHeistFont(18, QFont::Black));
        label->setColor(boneWhite);
        row->addWidget(label, 1);
        row->addSpacing(54 + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The 1.5 px pen adds 0.75 on each side, so the 30.5 circle measures 32 overall. At a
        // height of 48 it spans 8 to 40.
        const QRectF badge(rtl ? width() - 32.75 : 0.75, (height() - 32) / 2.0 + 0.75, 30.5, 30.5);
        p.setPen(QPen(alarmRed, 1.5));
        p.setBrush(QColor::fromRgba(0xFF171413));
        p.drawEllipse(badge);
        paintIcon(p, AppIcon::Route, QRectF(badge.center() - QPointF(8.5, 8.5), QSizeF(17, 17)), brass);
        const QRectF bar(rtl ? 0 : width() - 54, height() / 2.0 - 1, 54, 2);
        p.fillRect(bar, vaultRed);
    }
};

// The poster in its vault frame; the frame's fill rounds the poster's corners off.
class PosterFrame : public QWidget {
public:
    PosterFrame(qreal width, QWidget *image)
    {
        setObjectName(QStringLiteral("money-heist-poster-frame"));
        // The width covers the whole frame, so the picture gets 14 px less: 220 leaves 206.
        setFixedWidth(int(std::round(width)));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(7, 7, 7, 7);
        // Without an image the frame is still built and painted, just empty.
        if (image) {
            layout->addWidget(image);
            // The cover's colour is the frame's fill at full alpha, so the masked corners blend
            // into the frame. Change both colours together.
            new RoundedCornerCover(6, QColor::fromRgba(0xFF171412), image);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_cache.draw(painter, this, [this](QPainter &p) {
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        ExperienceKit::paintRoundedBoxShadow(p, box, 10, {withAlpha(Qt::black, 0.7), {0, 18}, 34, 0});
        ExperienceKit::paintRoundedBoxShadow(p, box, 10, {withAlpha(vaultRed, 0.2), {}, 28, 0});
        p.setPen(QPen(withAlpha(brass, 0.64), 1));
        p.setBrush(QColor::fromRgba(0xF2171412));
        p.drawPath(shape);
        });
    }

private:
    SizedPaintCache m_cache;
};

// A round button painted by hand. One endless 20 second animation is the clock for both the gear
// and the busy spinner, so stopping it stills both. While busy, the button still takes clicks and
// keys but does not call m_play.
class VaultPlayButton : public ThemedPieces::ThemedPlayButton {
public:
    VaultPlayButton(bool busy, std::function<void()> play)
        : m_busy(busy), m_play(std::move(play)), m_mask(ExperienceAssets::picture(kMaskPicture)),
          m_rotation(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("money-heist-vault-play-button"));
        setFixedSize(116, 116);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("پخش از داخل گاوصندوق"));
        setAccessibleName(QStringLiteral("پخش یا ادامه تماشا از داخل گاوصندوق"));
        setFocusPolicy(Qt::StrongFocus);
        m_rotation->setStartValue(0.0);
        m_rotation->setEndValue(1.0);
        m_rotation->setDuration(20000);
        m_rotation->setLoopCount(-1);
        connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // The turn is mirrored into a dynamic property, so it can be read from outside through
            // QObject alone.
            setProperty("gearTurn", value);
            update();
        });
        // Created after the animation is set up, because its callback starts or parks m_rotation
        // and needs the range and duration in place.
        m_motion = new MotionWatcher(this, [this](bool reduce) { syncRotation(reduce); });
    }

    void setBusy(bool busy) override
    {
        // An unchanged value costs no repaint, so callers may repeat it freely.
        if (busy == m_busy)
            return;
        m_busy = busy;
        update();
    }
    bool isBusy() const override { return m_busy; }
    // The gear's turn, in whole turns.
    double turn() const { return m_rotation->currentValue().toDouble(); }
    bool turning() const { return m_rotation->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal dpr = devicePixelRatioF();
        // The gear is drawn once and then turned as a pixmap, which keeps each frame cheap. The
        // widget's size is fixed, so a new pixel ratio is the one reason to redraw it; at 1.5 the
        // pixmap is 174 px wide.
        if (m_gear.isNull() || m_gear.devicePixelRatio() != dpr) {
            m_gear = QPixmap(size() * dpr);
            m_gear.setDevicePixelRatio(dpr);
            m_gear.fill(Qt::transparent);
            QPainter gp(&m_gear);
            MoneyPlayGearPainter{}.paint(gp, size());
        }
        const QPointF c(width() / 2.0, height() / 2.0);
        p.save();
        p.translate(c);
        // The turn is about the centre and undone by restore(), so the disc, mask and icon drawn
        // next stay upright. A turn of 0.25 is 90 degrees.
        p.rotate(turn() * 360);
        p.translate(-c);
        p.drawPixmap(0, 0, m_gear);
        p.restore();

        const QRectF disc(c - QPointF(33, 33), QSizeF(66, 66));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xF20C0B0A));
        p.drawEllipse(disc);
        if (m_pressed || underMouse()) {
            p.setBrush(withAlpha(lightGold, m_pressed ? 0.16 : 0.08));
            p.drawEllipse(disc);
        }
        // Fitted once per pixel ratio, so the animation's frames do not scale the full picture
        // again.
        if (m_maskFitted.isNull() || m_maskFitted.devicePixelRatio() != dpr)
            m_maskFitted = fittedImage(m_mask, {48, 54}, dpr);
        if (!m_maskFitted.isNull()) {
            const QSizeF fitted = m_maskFitted.deviceIndependentSize();
            p.setOpacity(0.28);
            p.drawImage(c - QPointF(fitted.width() / 2, fitted.height() / 2), m_maskFitted);
            p.setOpacity(1);
        }
        // The gear needs 20 seconds for a turn, so turn() * 20 spins the arc once a second: at
        // 0.05 the spinner has made one full turn.
        if (m_busy)
            paintMoneySpinner(p, QRectF(c - QPointF(12.5, 12.5), QSizeF(25, 25)), lightGold, 2.4, turn() * 20);
        else
            paintIcon(p, AppIcon::Play, QRectF(c - QPointF(19, 19), QSizeF(38, 38)), lightGold, false);
        paintFocusRing(p, this, disc.adjusted(-3, -3, 3, 3), 36);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Dragging off the button before letting go cancels the click, and a release without an
        // earlier press does nothing.
        const bool inside = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        update();
        // The call comes last, after the pressed state is cleared, so this handler touches no
        // member once m_play has run.
        if (inside && !m_busy && m_play)
            m_play();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Space and Return are consumed even while busy. Held-down repeats go to the base class,
        // so one long press starts playback once here.
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && !event->isAutoRepeat()) {
            if (!m_busy && m_play)
                m_play();
            return;
        }
        ThemedPieces::ThemedPlayButton::keyPressEvent(event);
    }
    // paintEvent reads underMouse() itself, so entering and leaving need nothing more than a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    // Brings the animation in line with the reduced motion setting and may be called repeatedly:
    // when it is already parked or running as wished, neither branch acts.
    void syncRotation(bool reduce)
    {
        // Touched only when the wish or the running state does not match.
        if (reduce && (m_rotation->state() != QAbstractAnimation::Stopped || m_rotation->currentTime() != 1600)) {
            m_rotation->stop();
            // Parks the gear at 1600 of 20000 ms, 0.08 of a turn or 28.8 degrees. Stopping first
            // matters, since a running animation would move on from there.
            m_rotation->setCurrentTime(1600);
            setProperty("gearTurn", turn());
            update();
        } else if (!reduce && m_rotation->state() != QAbstractAnimation::Running) {
            // Starting from the stopped state begins at time zero, so the gear jumps from its
            // parked angle to 0 and turns on from there.
            m_rotation->start();
        }
    }

    bool m_busy;
    bool m_pressed = false;
    std::function<void()> m_play;
    QImage m_mask;
    QImage m_maskFitted;
    QPixmap m_gear;
    QVariantAnimation *m_rotation;
    MotionWatcher *m_motion;
};

} // namespace

namespace ThemedPieces {

QWidget *moneyHeistDetailBackdrop(QWidget *child)
{
    return new DetailBackdrop(child);
}

QWidget *moneyHeistHeroFrame()
{
    return new HeroFrame;
}

// Fills in a style for the shared title block. The compact form changes just the title's size and
// letter spacing, 31 and 1.2 instead of 49 and 2.1.
QWidget *moneyHeistHeroTitle(const QString &title, bool compact)
{
    HeroTitleStyle style;
    style.kicker = QStringLiteral("THE PROFESSOR'S PLAN");
    style.kickerFont = moneyHeistFont(10, QFont::Black, 2.2);
    style.kickerColor = alarmRed;
    style.kickerGap = 5;
    style.titleFont = moneyHeistFont(compact ? 31 : 49, QFont::Black, compact ? 1.2 : 2.1);
    // Qt tries the families in order. The argument list is built before the call replaces
    // anything, so the application's own family is still read correctly and ends up as the last
    // fallback.
    style.titleFont.setFamilies({QStringLiteral("Bahnschrift Condensed"), QStringLiteral("Segoe UI"), style.titleFont.family()});
    style.titleColor = boneWhite;
    style.lineHeight = 0.96;
    style.shadowColor = Qt::black;
    style.shadowOffset = {0, 5};
    style.shadowBlur = 24;
    style.barGap = 9;
    style.bar = {58, 3};
    style.barColor = vaultRed;
    style.label = QStringLiteral("VAULT ACCESS GRANTED");
    style.labelFont = moneyHeistFont(9, QFont::Black, 1.5);
    style.labelColor = brass;
    auto *block = new ThemedHeroTitle(title, style);
    block->setObjectName(QStringLiteral("money-heist-hero-title"));
    return block;
}

QWidget *moneyHeistPosterFrame(qreal width, QWidget *image)
{
    return new PosterFrame(width, image);
}

// The busy value is only the starting state; the returned button takes later changes through
// setBusy.
ThemedPlayButton *moneyHeistVaultPlayButton(bool busy, std::function<void()> play)
{
    return new VaultPlayButton(busy, std::move(play));
}

QWidget *moneyHeistVaultPanel(QWidget *content, qreal radius, bool highlight)
{
    return new VaultPanel(content, radius, highlight);
}

QWidget *moneyHeistSectionHeading(const QString &title)
{
    return new SectionHeading(title);
}

} // namespace ThemedPieces
