#pragma once
// The pieces every screen is laid out from: the page frame with its frosted header, the page
// background, the frosted panel, section titles, small icon-and-text pills and the intro block.
// Under a themed experience (experience_scopes.h) the panels, titles, pills and the page header
// take that experience's look by themselves.
#include "core/theme.h"
#include "shared/app_theme.h"
#include "shared/icons.h"
#include "shared/paint_cache.h"
#include "shared/themed_look.h"

#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BackdropBlur;
class ElidedLabel;
class InkRipple;
class QLabel;
class QVariantAnimation;

// The page background: a soft accent glow from the top right over the page colour, darkening towards
// the bottom. Inside another background it paints nothing, so nested pages paint it once.
class CinematicBackground : public QWidget {
    Q_OBJECT
public:
    explicit CinematicBackground(QWidget *child = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    // False when another CinematicBackground is above this one.
    bool paintsBackground() const;
    // The background as painted over the whole widget, kept until its size changes.
    const QPixmap &picture() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_child;
    mutable QPixmap m_picture;
    mutable AppTheme m_pictureTheme;
};

struct GlassPanelOptions {
    QMargins padding{16, 16, 16, 16};
    qreal radius = 24;
    std::optional<QColor> tint;     // white at alpha 0.075 when none is given
    double blurSigma = 0;           // requested backdrop blur; see PerformanceTuning::blurSigma
    std::function<void()> onTap;    // makes the panel clickable, with a press ripple
};

// The frosted panel most content sits on.
class GlassPanel : public QWidget {
    Q_OBJECT
public:
    explicit GlassPanel(QWidget *child, GlassPanelOptions options = {}, QWidget *parent = nullptr);
    ~GlassPanel() override;

    QWidget *child() const { return m_child; }
    qreal effectiveRadius() const { return m_radius; }
    PanelSkin skin() const { return m_skin; }
    // The plain box's colours (meaningful while skin() is Plain).
    QColor fillColor() const { return m_fill; }
    QColor borderColor() const;
    // The blur actually applied behind the panel; 0 means no backdrop is rendered at all.
    double backdropBlurSigma() const;
    bool isTappable() const { return bool(m_options.onTap); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    void tap();

    GlassPanelOptions m_options;
    QPointer<QWidget> m_child;
    QWidget *m_padded = nullptr;
    QPointer<QWidget> m_skinFrame;
    QWidget *m_ink = nullptr;
    std::unique_ptr<BackdropBlur> m_blur;
    PanelSkin m_skin = PanelSkin::Plain;
    std::optional<RickMortyWorld> m_world;
    qreal m_radius = 0;
    QColor m_fill;
    std::optional<QColor> m_border;   // none: the theme's outline
    bool m_built = false;

    friend class GlassPanelInk;
    bool m_hovered = false;
    InkRipple *m_ripple = nullptr;
};

// A section's title: a short accent bar and the title on one line, 44 pixels high.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    HeadingTheme headingTheme() const { return m_theme; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    QString m_title;
    HeadingTheme m_theme = HeadingTheme::Plain;
    bool m_built = false;
    QPointer<QWidget> m_themed;
    QWidget *m_plainTitle = nullptr;
};

// A small rounded label of an icon and a short bold text.
class InfoPill : public QWidget {
    Q_OBJECT
public:
    InfoPill(AppIcon icon, const QString &text, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The accent in use: the given colour, else an experience's, else none.
    std::optional<QColor> accentColor() const;
    qreal cornerRadius() const;
    QColor iconColor() const;
    QColor textColor() const;
    QColor fillColor() const;
    QColor borderColor() const;
    bool isTextElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();
    int textWidthAvailable() const;
    int textAdvance() const;

    AppIcon m_icon;
    QString m_text;
    mutable int m_textAdvance = -1;
    mutable quint64 m_advanceKey = 0;
    std::optional<QColor> m_color;
    bool m_themeAccent = false;
    enum class Corners { Pill, Eight, Five } m_corners = Corners::Pill;
    PaintCache m_paintCache;
};

struct AppPageOptions {
    QWidget *leading = nullptr;            // usually a back button
    QWidget *experienceButton = nullptr;   // takes the place of the search button
    bool showSearch = false;
};

// A full page: the background, a 56-pixel frosted header with the title, and the body below it in the
// content width cap.
class AppPage : public QWidget {
    Q_OBJECT
public:
    AppPage(const QString &title, QWidget *body, AppPageOptions options = {}, QWidget *parent = nullptr);
    QWidget *header() const { return m_header; }
    QWidget *body() const { return m_body; }

private:
    QWidget *m_header;
    QWidget *m_body;
};

// An intro block: a headline, a paragraph and a pill with a sparkle.
class PageIntroPanel : public GlassPanel {
    Q_OBJECT
public:
    PageIntroPanel(const QString &title, const QString &text, const QString &pill, QWidget *parent = nullptr);
    // For a page whose record is replaced while it is shown.
    void setTitleAndText(const QString &title, const QString &text);

private:
    ElidedLabel *m_headline;
    QLabel *m_text;
};

// The back button of pushed pages: pops the navigator that encloses it.
QWidget *createBackButton(QWidget *parent = nullptr);
