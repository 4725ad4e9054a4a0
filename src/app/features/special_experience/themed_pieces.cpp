/*
 * Supplies themed colours and pieces for shared panels and headings, and plugs them into the
 * shared look. installThemedPieces takes the object from themedLook() by reference and fills its
 * slots with functions from ThemedPieces, so code that knows only the look can reach them. The
 * house colours come from the WizardHouses palettes, and the identity card is built by
 * WizardSkins. The two local widgets each lay out their content and paint their decoration in
 * paintEvent, beneath their child widgets.
 */
#include "features/special_experience/themed_pieces.h"

#include "features/special_experience/harry_potter/harry_potter_house.h"
#include "features/special_experience/harry_potter/harry_potter_skins.h"

#include "core/theme.h"
#include "features/special_experience/experience_kit.h"
#include "features/special_experience/rick_and_morty/rick_morty_world.h"
#include "shared/backdrop_blur.h"
#include "shared/controls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using SkinPainter = std::function<void(QPainter &, const QRectF &, qreal radius)>;

// A frame that holds the content and paints a skin behind it.
class SkinFrame : public QWidget {
public:
    // The layout makes `content` a child of the frame, which then owns it. The backdrop blur
    // exists only for a sigma above zero, and paintEvent tests for it.
    SkinFrame(QWidget *content, qreal radius, SkinPainter painter, double blurSigma = 0)
        : m_radius(radius), m_painter(std::move(painter))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        if (blurSigma > 0)
            m_blur = std::make_unique<BackdropBlur>(this, blurSigma);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so a one-pixel border centred on this box falls on whole
        // pixels and is not cut off by the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_blur) {
            QPainterPath clip;
            clip.addRoundedRect(box, m_radius, m_radius);
            // The blur is clipped to the rounded box. The clip is lifted again before the skin
            // paints, so it cannot trim the skin's own edge.
            painter.save();
            painter.setClipPath(clip);
            m_blur->paint(painter);
            painter.restore();
        }
        m_painter(painter, box, m_radius);
    }

private:
    qreal m_radius;
    SkinPainter m_painter;
    std::unique_ptr<BackdropBlur> m_blur;
};

// A heading row: a themed marker, then the title in the theme's colour and manner.
class ThemedHeading : public QWidget {
public:
    ThemedHeading(const QString &title, QColor marker, QColor text, bool spaced, const QString &objectName)
        : m_marker(marker)
    {
        setObjectName(objectName);
        setFixedHeight(44);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Keeps the first 24 units free for the marker, which paintEvent draws itself. The row
        // mirrors in right-to-left layouts, and the gap with it.
        row->addSpacing(24);
        auto *label = new ElidedLabel(title);
        QFont font = Theme::font(Theme::TextStyle::TitleLarge, QFont::Bold);
        if (spaced)
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        label->setTextFont(font);
        label->setColor(text);
        label->setObjectName(QStringLiteral("section-title"));
        row->addWidget(label, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Hand-painted shapes are not mirrored by the layout, so the side is chosen here. In a row
        // 300 wide the marker spans 2 to 12, or 288 to 298 from right to left; at height 44 it
        // spans 13 to 31 vertically.
        const QRectF marker(rtl ? width() - 12 : 2, height() / 2.0 - 9, 10, 18);
        p.setPen(QPen(m_marker, 1.5));
        p.setBrush(Theme::withAlpha(m_marker, 0.35));
        p.drawRect(marker);
    }

private:
    QColor m_marker;
};

} // namespace

namespace ThemedPieces {

// A deep house colour as fill, the accent as border and glow.
PanelPalette housePanelPalette(WizardHouse house)
{
    // The three values are given by position, as fill, border and glow, so their order must match
    // PanelPalette.
    const WizardHouses::Palette &colours = WizardHouses::palette(house);
    return {Theme::withAlpha(colours.deep, 0.32), Theme::withAlpha(colours.accent, 0.42),
            Theme::withAlpha(colours.accent, 0.22)};
}

QColor harryPotterHeaderFill()
{
    // Takes no house: the header uses Gryffindor's surface colour whichever house the panels are
    // coloured for.
    return Theme::withAlpha(WizardHouses::palette(WizardHouse::Gryffindor).surface, 0.94);
}

QColor harryPotterHeaderBorder()
{
    // A fixed gold instead of a palette entry, so a change to the house palettes leaves this
    // border as it is.
    return Theme::withAlpha(QColor::fromRgba(0xFFE9C46A), 0.52);
}

// Sized boxes that keep the places of the ornaments until the experiences draw them.
QWidget *wizardHouseIdentityCard(WizardHouse house)
{
    return WizardSkins::houseIdentityCard(house);
}

} // namespace ThemedPieces

// Writes into the look that themedLook() refers to. Code that reads a slot before this has run
// finds whatever the slot held until then, while a repeated call only assigns the same functions
// again.
void installThemedPieces()
{
    ThemedLook &look = themedLook();
    look.dragonForgedPanel = ThemedPieces::dragonForgedPanel;
    look.interstellarGlassPanel = ThemedPieces::interstellarGlassPanel;
    look.moneyHeistVaultPanel = ThemedPieces::moneyHeistVaultPanel;
    look.rickMortyPortalPanel = ThemedPieces::rickMortyPortalPanel;
    look.siloSteelPanel = ThemedPieces::siloSteelPanel;
    look.labSectionHeading = ThemedPieces::labSectionHeading;
    look.dragonSectionHeading = ThemedPieces::dragonSectionHeading;
    look.interstellarSectionHeading = ThemedPieces::interstellarSectionHeading;
    look.moneyHeistSectionHeading = ThemedPieces::moneyHeistSectionHeading;
    look.siloSectionHeading = ThemedPieces::siloSectionHeading;
    look.labPanelPalette = ThemedPieces::labPanelPalette;
    look.housePanelPalette = ThemedPieces::housePanelPalette;
    look.harryPotterHeaderFill = ThemedPieces::harryPotterHeaderFill;
    look.harryPotterHeaderBorder = ThemedPieces::harryPotterHeaderBorder;
    look.labElementTile = ThemedPieces::labElementTile;
    look.wizardHouseIdentityCard = ThemedPieces::wizardHouseIdentityCard;
    look.siloVent = ThemedPieces::siloVent;
    look.siloFilePlate = ThemedPieces::siloFilePlate;
    // The metadata block's slot is a holder of its own, so the block is wrapped once and findably.
    look.rickMortyArtifactSlot = [](RickMortyArtifact artifact, QWidget *child) {
        // Created without a parent: whoever calls the slot has to place the holder in a layout or
        // give it a parent.
        auto *slot = new QWidget;
        slot->setObjectName(QStringLiteral("rick-morty-artifact-slot"));
        // Stored as a plain int, so it can be read back with toInt() without the enum being known
        // to the meta-type system.
        slot->setProperty("artifact", int(artifact));
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The layout makes the themed piece a child of the holder, so deleting the holder deletes
        // both.
        layout->addWidget(ThemedPieces::rickMortyArtifactSlot(artifact, child));
        return slot;
    };
}
