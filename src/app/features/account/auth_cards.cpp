/*
 * Builds the sign-in and sign-up cards, the password reset dialog and the painted widgets they are
 * made of. Edits in a card's fields go straight into the shared AuthTexts, so the button callbacks
 * carry no data and their owner reads the texts there. AuthCard wraps one of the two cards; the
 * sign-in card places the QR panel beside or below its form by width, and the sign-up card submits
 * only with the terms accepted. The reset dialog makes its own request and closes with the success
 * text. Waiting tasks hold their widget in a QPointer, as it may be gone when they resume.
 */
#include "features/account/auth_cards.h"

#include "build_config.h"
#include "core/async.h"
#include "core/theme.h"
#include "core/utils.h"
#include "data/api_client.h"
#include "shared/plain_label.h"
#include "features/account/sign_in_steps.h"
#include "platform/url_launcher.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/overlays.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

using namespace std::chrono_literals;

namespace {

constexpr auto kSnackBarTime = 4000ms;
const QString kEmailHint = QStringLiteral("name@example.com");

// A centred heading filled with the brand gradient, with a short gradient bar under it.
class AuthTitle : public QWidget {
public:
    explicit AuthTitle(const QString &text, QWidget *parent = nullptr) : QWidget(parent), m_text(text)
    {
        setObjectName(QStringLiteral("auth-title"));
        // The heading is painted, not held by a label, so assistive tools learn its text only from
        // this name.
        setAccessibleName(text);
        m_font = Theme::font(Theme::TextStyle::HeadlineSmall, QFont::Black);
        m_font.setPixelSize(30);
        // The 16 pixels under the text hold what paintEvent() puts there: a gap of 8, the bar of
        // 3.5, and 4.5 left free below it.
        setFixedHeight(QFontMetrics(m_font).height() + 16);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(m_font);
        const int textWidth = metrics.horizontalAdvance(m_text);
        const QRectF textBox((width() - textWidth) / 2.0, 0, textWidth, metrics.height());
        QLinearGradient fill(textBox.topLeft(), textBox.topRight());
        fill.setColorAt(0, Qt::white);
        fill.setColorAt(1, Theme::color(Theme::kLightAccent));
        painter.setFont(m_font);
        // drawText() colours glyphs with the pen, so the gradient goes in as the pen's brush. It
        // spans the text box and not the widget, so even a short heading runs through the full
        // range from white to the accent.
        painter.setPen(QPen(QBrush(fill), 1));
        painter.drawText(textBox, Qt::AlignCenter, m_text);
        const QRectF bar((width() - 120) / 2.0, metrics.height() + 8, 120, 3.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accentGradient(bar.topLeft(), bar.topRight()));
        painter.drawRoundedRect(bar, 1.75, 1.75);
    }

private:
    QString m_text;
    QFont m_font;
};

QWidget *authDivider(const QString &text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    // Both lines have stretch 1 and share the free width equally, which keeps the text between
    // them in the middle.
    layout->addWidget(new Divider, 1);
    layout->addWidget(plainLabel(text, Theme::font(Theme::TextStyle::BodySmall), Theme::color(Theme::kOnSurfaceMuted)));
    layout->addWidget(new Divider, 1);
    return row;
}

class GoogleAuthButton : public QAbstractButton {
public:
    GoogleAuthButton(const QString &label, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("google-auth-button"));
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(42);
        setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
        m_mark.load(QStringLiteral(":/assets/icon/google-g.svg"));
    }
    // QAbstractButton derives no size from its text, so a button that paints itself has to state
    // one.
    QSize sizeHint() const override { return {260, 42}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Pressed is tested before hovered, because a button held down with the mouse is usually
        // both.
        painter.setBrush(isDown() ? QColor(0xE2E8F0) : underMouse() ? QColor(0xF1F5F9) : QColor(Qt::white));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        painter.setPen(QColor(0x1F2937));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        // The end side: left in a right-to-left layout.
        const qreal x = layoutDirection() == Qt::RightToLeft ? 14 : width() - 34;
        // The mark is 20 pixels wide with 14 to the edge on either side: at a width of 260 it
        // starts at 14, or at 226 and ends at 246. With a height of 42 it starts 11 from the top.
        m_mark.render(&painter, QRectF(x, (height() - 20) / 2.0, 20, 20));
        // The ring's dark line is what shows on the white face.
        paintFocusRing(painter, this, QRectF(rect()), 12);
    }

private:
    QSvgRenderer m_mark;
};

class AuthPrimaryGradientButton : public QAbstractButton {
public:
    explicit AuthPrimaryGradientButton(const QString &label, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("auth-primary-button"));
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(52);
        QFont f = Theme::font(Theme::TextStyle::BodyLarge, QFont::Bold);
        f.setPixelSize(18);
        setFont(f);
    }
    QSize sizeHint() const override { return {260, 52}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Leaves room for the shadow inside the widget, since painting outside it would be
        // clipped. At a height of 52 the face runs from 1 to 47, and the shadow, moved down by 4,
        // ends at 51. The shadow is painted first so that the face covers all but its lower edge.
        const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withAlpha(Theme::color(Theme::kTertiary), 0.28));
        painter.drawRoundedRect(box.translated(0, 4), 16, 16);
        painter.setBrush(filledButtonGradient(box));
        painter.drawRoundedRect(box, 16, 16);
        // The press is a light film over the face, painted before the ring and the text so that
        // neither is dimmed.
        if (isDown()) {
            painter.setBrush(Theme::white(0.16));
            painter.drawRoundedRect(box, 16, 16);
        }
        paintFocusRing(painter, this, box, 16);
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter, text());
    }
};

QWidget *fieldLabel(const QString &text)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::RichText);
    // Rich text is needed only to colour the star, so the caller's text is escaped and cannot act
    // as markup. The span sets the star's colour; the rest takes WindowText from the palette
    // below.
    label->setText(text.toHtmlEscaped() + QStringLiteral("<span style=\"color:#4DA6FF\"> *</span>"));
    label->setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

// Shared by the card fields and the reset dialog, so a change here reaches them all. The password
// character applies only while a field's echo mode hides its text.
QString fieldStyle()
{
    return QStringLiteral("QLineEdit { background: rgba(255,255,255,0.06); border: 1px solid rgba(255,255,255,0.16);"
                          " border-radius: 14px; padding: 0 12px; color: #E2E8F0; min-height: 46px;"
                          " lineedit-password-character: 8226; }"
                          "QLineEdit:focus { border-color: #4DA6FF; }");
}

// Ties a field to a string: it starts with the string's value and writes each edit back. The
// pointer is kept by the connection, so the string must live as long as the field can still be
// edited.
QLineEdit *emailField(QString *text)
{
    auto *field = new QLineEdit(*text);
    field->setObjectName(QStringLiteral("email-field"));
    field->setPlaceholderText(kEmailHint);
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    field->setLayoutDirection(Qt::LeftToRight);
    // Addresses read left to right, but the text should stand at the right like the rest of the
    // form. Since the field itself is left-to-right, AlignRight is not mirrored here.
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setStyleSheet(fieldStyle());
    QObject::connect(field, &QLineEdit::textChanged, field, [text](const QString &value) { *text = value; });
    return field;
}

// Hidden as bullets until its eye action shows it.
QLineEdit *passwordField(QString *text, std::function<void()> onEnter)
{
    auto *field = new QLineEdit(*text);
    field->setObjectName(QStringLiteral("password-field"));
    field->setLayoutDirection(Qt::LeftToRight);
    obscurePasswordText(field);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    field->setStyleSheet(fieldStyle());
    const QColor iconColor = Theme::color(Theme::kOnSurfaceMuted);
    // In a left-to-right field the leading position is the left edge, away from the right-aligned
    // text.
    QAction *eye = field->addAction(makeIcon(AppIcon::Visibility, iconColor), QLineEdit::LeadingPosition);
    eye->setObjectName(QStringLiteral("password-visibility"));
    eye->setToolTip(QStringLiteral("نمایش رمز"));
    QObject::connect(eye, &QAction::triggered, field, [field, eye, iconColor] {
        // The echo mode itself is the state, so no separate flag can drift from it. A click on a
        // hidden field sets Normal, and the tooltip then names what the next click does, hiding it
        // again.
        const bool hidden = field->echoMode() == QLineEdit::Password;
        field->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(makeIcon(hidden ? AppIcon::VisibilityOff : AppIcon::Visibility, iconColor));
        eye->setToolTip(hidden ? QStringLiteral("مخفی کردن رمز") : QStringLiteral("نمایش رمز"));
    });
    QObject::connect(field, &QLineEdit::textChanged, field, [text](const QString &value) { *text = value; });
    QObject::connect(field, &QLineEdit::returnPressed, field, [onEnter] {
        // Calling an empty std::function throws, so a field without an Enter action has to be let
        // through here.
        if (onEnter)
            onEnter();
    });
    return field;
}

// The stretches on both sides centre the question and its button. Both cards pass the same name,
// so the toggle is found by one object name in either mode; name must be Latin-1.
QWidget *toggleRow(const QString &question, const QString &action, std::function<void()> onToggle, const char *name)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(plainLabel(question, Theme::font(Theme::TextStyle::BodyMedium), Theme::color(Theme::kOnSurfaceMuted)));
    auto *button = new AccentButton(action, std::nullopt, AccentButton::Kind::Text);
    button->setObjectName(QString::fromLatin1(name));
    QObject::connect(button, &QAbstractButton::clicked, button, [onToggle] {
        if (onToggle)
            onToggle();
    });
    layout->addWidget(button);
    layout->addStretch();
    return row;
}

// The common look of the form panels. The QR frame starts from it too and changes only the
// padding.
GlassPanelOptions formPanelOptions()
{
    GlassPanelOptions options;
    options.radius = 34;
    options.padding = QMargins(22, 24, 22, 24);
    options.tint = QColor::fromRgbF(0.04, 0.07, 0.14, 0.72);
    options.blurSigma = 0;
    return options;
}

QWidget *column(std::initializer_list<QWidget *> children, int spacing = 12)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // addWidget() gives each child to box, which is how the widgets created without a parent get
    // an owner. They appear from top to bottom in the order of the list.
    for (QWidget *child : children)
        layout->addWidget(child);
    return box;
}

class RoundedBox : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::white(0.05));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// The tile's compact checkbox: a light-edged box that stands out on the dark tile, filled with the
// accent and ticked when checked.
class TermsCheckBox : public QCheckBox {
public:
    static constexpr int kSide = 20;
    explicit TermsCheckBox(QWidget *parent = nullptr) : QCheckBox(parent)
    {
        // Two pixels on each side of the 20 pixel box leave space for the focus ring.
        setFixedSize(kSide + 4, kSide + 4);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The base class takes its click area from the style's own indicator, which is not what is
    // painted here; this makes the full 24 by 24 square respond.
    bool hitButton(const QPoint &point) const override { return rect().contains(point); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset is half the 1.5 pen, which keeps the outline inside the 20 pixel square: the
        // box runs from 2.75 to 21.25 and is 18.5 wide.
        const QRectF box = QRectF(2, 2, kSide, kSide).adjusted(0.75, 0.75, -0.75, -0.75);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::color(Theme::kPrimary));
        } else {
            painter.setPen(QPen(Theme::white(underMouse() ? 0.85 : 0.6), 1.5));
            painter.setBrush(Theme::white(0.06));
        }
        painter.drawRoundedRect(box, 5, 5);
        if (isChecked()) {
            painter.setPen(QPen(Theme::color(Theme::kOnPrimary), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF o = box.topLeft();
            // The tick is laid out on a grid of 20 units and scaled to the box. With 18.5 pixels a
            // unit is 0.925, so its first point lies 4.625 right of and about 9.7 below the
            // corner.
            const qreal u = box.width() / 20;
            painter.drawPolyline(QPolygonF({o + QPointF(5 * u, 10.5 * u), o + QPointF(8.5 * u, 14 * u),
                                            o + QPointF(15 * u, 6.5 * u)}));
        }
        paintFocusRing(painter, this, QRectF(rect()).adjusted(-0.5, -0.5, 0.5, 0.5), 7);
    }
};

// A rounded tile; a click anywhere on it flips the checkbox.
class PrivacyTile : public QWidget {
public:
    explicit PrivacyTile(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("signup-privacy-tile"));
        setMinimumHeight(40);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(10);
        m_box = new TermsCheckBox(this);
        m_box->setObjectName(QStringLiteral("signup-terms-checkbox"));
        layout->addWidget(m_box);
        m_text = plainLabel(QStringLiteral("قوانین و حریم خصوصی سایت را می‌پذیرم."), Theme::font(Theme::TextStyle::BodyMedium),
                            Theme::color(Theme::kOnSurface), this);
        m_text->setObjectName(QStringLiteral("signup-terms-text"));
        // Clicks on the text pass through to the tile, which does the toggling.
        m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_text, 1);
    }
    QCheckBox *box() const { return m_box; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must still be inside the tile, so pressing and then dragging off changes
        // nothing. The checkbox handles clicks on itself, so those do not toggle it a second time
        // here.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_box->toggle();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::white(0.12), 1));
        painter.setBrush(Theme::white(0.05));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    QCheckBox *m_box;
    QLabel *m_text;
};

// The rule under the sign-up password: a small pill of a dot and the text, only as wide as they are.
class PasswordHintPill : public QWidget {
public:
    PasswordHintPill()
    {
        setObjectName(QStringLiteral("signup-password-hint"));
        // Maximum makes the size hint the upper limit, so the row's stretch takes the spare width
        // and the pill does not grow.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 5, 12, 5);
        layout->setSpacing(8);
        auto *dot = new QWidget;
        dot->setFixedSize(6, 6);
        dot->setStyleSheet(QStringLiteral("background: #4DA6FF; border-radius: 3px;"));
        layout->addWidget(dot);
        QLabel *hint = plainLabel(QStringLiteral("رمز عبور حداقل ۸ کاراکتر باشد"), Theme::font(Theme::TextStyle::BodySmall),
                                  Theme::color(Theme::kOnSurfaceMuted));
        // On one line the size hint is the full width of the text, which the pill's width is built
        // on; a wrapping label could ask for less and break the rule in two.
        hint->setWordWrap(false);
        layout->addWidget(hint);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::white(0.14), 1));
        painter.setBrush(Theme::white(0.07));
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius of half the height turns the ends into semicircles at any font size: a 30 pixel
        // widget has a 29 pixel box and a radius of 14.5.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

// The pill stands at the start of its own row (the right, reading right to left).
QWidget *passwordHint()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PasswordHintPill);
    layout->addStretch();
    return row;
}

// Starts the snack bar and does not wait for it. The context must exist at the time of the call,
// which is why callers returning from a wait check their QPointer first.
void showTimedSnackBar(QWidget *context, const QString &text)
{
    SnackBarOptions options;
    options.duration = kSnackBarTime;
    spawn(showSnackBar(context, text, options));
}

} // namespace

void obscurePasswordText(QLineEdit *field)
{
    field->setEchoMode(QLineEdit::Password);
    // Absolute, so that neither the field's direction nor its text's turns it to the left.
    field->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
}

AuthCard::AuthCard(bool isSignup, std::shared_ptr<AuthTexts> texts, AuthCardCallbacks callbacks, QrLoginTimings qrTimings,
                   QWidget *parent)
    : QWidget(parent), m_isSignup(isSignup)
{
    setObjectName(QStringLiteral("auth-card"));
    // The two cards are unrelated types to the conditional operator, so one branch is cast to
    // QWidget and the other converts to match. The mode is fixed for a card's life; switching
    // means a new AuthCard. Only the sign-in branch uses the QR timings.
    QWidget *inner = isSignup ? static_cast<QWidget *>(new SignupAuthCard(texts, callbacks))
                              : new LoginAuthCard(texts, callbacks, std::move(qrTimings));
    GlassPanelOptions options;
    options.radius = 38;
    options.padding = QMargins(10, 10, 10, 10);
    options.blurSigma = 0;
    auto *outer = new GlassPanel(inner, options, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outer);
}

LoginAuthCard::LoginAuthCard(std::shared_ptr<AuthTexts> texts, AuthCardCallbacks callbacks, QrLoginTimings qrTimings,
                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("login-auth-card"));
    auto *email = emailField(&texts->loginEmail);
    // Enter here takes the same callback as the submit button, so both send the same request.
    auto *password = passwordField(&texts->loginPassword, callbacks.onSubmit);
    // The keyboard's action in the e-mail field moves on, it never submits.
    connect(email, &QLineEdit::returnPressed, password, [password] { password->setFocus(Qt::TabFocusReason); });

    auto *google = new GoogleAuthButton(QStringLiteral("ورود به سیستم با Google"));
    // The lambda holds its own copy of the callbacks. onGoogle, onForgotPassword and onSubmit are
    // called by the buttons without a check for empty, so whoever builds the card has to set them.
    connect(google, &QAbstractButton::clicked, this, [callbacks] { callbacks.onGoogle(); });

    auto *forgotRow = new RoundedBox;
    forgotRow->setObjectName(QStringLiteral("forgot-password-row"));
    forgotRow->setMinimumHeight(44);
    auto *forgotLayout = new QHBoxLayout(forgotRow);
    forgotLayout->setContentsMargins(12, 2, 6, 2);
    forgotLayout->addWidget(plainLabel(QStringLiteral("رمز عبور را فراموش کرده‌اید؟"), Theme::font(Theme::TextStyle::BodyMedium),
                                       Theme::color(Theme::kOnSurfaceMuted)),
                            1);
    auto *forgot = new AccentButton(QStringLiteral("بازیابی رمز عبور"), std::nullopt, AccentButton::Kind::Text);
    forgot->setObjectName(QStringLiteral("forgot-password-button"));
    connect(forgot, &QAbstractButton::clicked, this, [callbacks] { callbacks.onForgotPassword(); });
    forgotLayout->addWidget(forgot);

    auto *submit = new AuthPrimaryGradientButton(QStringLiteral("ورود"));
    connect(submit, &QAbstractButton::clicked, this, [callbacks] { callbacks.onSubmit(); });

    auto *support = new AccentButton(QStringLiteral("پشتیبانی"), AppIcon::SupportAgent, AccentButton::Kind::Outlined);
    support->setObjectName(QStringLiteral("login-support-button"));
    connect(support, &QAbstractButton::clicked, this, [this] { spawn(openNeskSupport(this)); });

    QWidget *form = column({new AuthTitle(QStringLiteral("ورود به حساب کاربری")), google,
                            authDivider(QStringLiteral("یا با ایمیل وارد شوید")), fieldLabel(QStringLiteral("ایمیل")),
                            email, fieldLabel(QStringLiteral("رمز عبور")), password, forgotRow, submit,
                            toggleRow(QStringLiteral("حساب ندارید؟"), QStringLiteral("ثبت‌نام کنید"), callbacks.onToggleMode,
                                      "auth-toggle-button"),
                            support});
    // Beside a taller QR panel the form gets more height than it needs; the stretch takes the
    // extra, so the fields stay together at the top. The cast holds because column() creates a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(form->layout())->addStretch();
    m_form = new GlassPanel(form, formPanelOptions(), this);
    m_form->setObjectName(QStringLiteral("login-form-panel"));

    // A QR sign-in reports through onAuthenticated and does not pass through onSubmit, so the
    // typed e-mail and password play no part in it.
    m_qr = new QrLoginPanel(callbacks.onAuthenticated, std::move(qrTimings));
    m_qrFrame = new GlassPanel(m_qr, [] {
        GlassPanelOptions options = formPanelOptions();
        options.padding = QMargins(0, 0, 0, 0);
        return options;
    }(), this);
    m_qrFrame->setObjectName(QStringLiteral("qr-panel-frame"));

    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    // Starts as a column because the final width is not known yet; resizeEvent() picks the
    // arrangement once there is one.
    arrange(false);
}

void LoginAuthCard::arrange(bool row)
{
    // Resizing calls this again and again, so the work is done only when the threshold is crossed.
    // m_arranged lets the very first call through, where row and m_row are both false.
    if (m_arranged && row == m_row)
        return;
    m_arranged = true;
    m_row = row;
    // The order differs between the two forms, with the QR panel first in the row and last in the
    // column, so both panels are taken out and added again.
    m_layout->removeWidget(m_form);
    m_layout->removeWidget(m_qrFrame);
    // The row reads left to right whatever the text direction: the QR panel stands at the left.
    setLayoutDirection(row ? Qt::LeftToRight : Qt::RightToLeft);
    // Children without a direction of their own inherit the card's, so both panels need theirs set
    // or the Persian texts would turn left-to-right in the row.
    m_form->setLayoutDirection(Qt::RightToLeft);
    m_qrFrame->setLayoutDirection(Qt::RightToLeft);
    if (row) {
        m_layout->setDirection(QBoxLayout::LeftToRight);
        m_qrFrame->setFixedWidth(kQrPanelWidth);
        m_layout->addWidget(m_qrFrame);
        m_layout->addWidget(m_form, 1);
    } else {
        m_layout->setDirection(QBoxLayout::TopToBottom);
        // setFixedWidth() in the row sets both minimum and maximum, so both must be undone here;
        // otherwise the QR panel would keep its row width in the column.
        m_qrFrame->setMinimumWidth(0);
        m_qrFrame->setMaximumWidth(QWIDGETSIZE_MAX);
        m_layout->addWidget(m_form);
        m_layout->addWidget(m_qrFrame);
    }
}

void LoginAuthCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The threshold itself already counts as a row.
    arrange(width() >= kAuthCardRowWidth);
}

SignupAuthCard::SignupAuthCard(std::shared_ptr<AuthTexts> texts, AuthCardCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("signup-auth-card"));
    auto *email = emailField(&texts->signupEmail);
    // Enter goes through submit() and not straight to the callback, so the terms check covers the
    // keyboard as well as the button. The body uses m_callbacks because the parameter has been
    // moved from.
    auto *password = passwordField(&texts->signupPassword, [this] { submit(); });
    connect(email, &QLineEdit::returnPressed, password, [password] { password->setFocus(Qt::TabFocusReason); });

    auto *google = new GoogleAuthButton(QStringLiteral("ثبت‌نام با Google"));
    connect(google, &QAbstractButton::clicked, this, [this] { m_callbacks.onGoogle(); });

    // The tile starts unticked in each new card, so switching to sign-in and back asks for the
    // terms again, although the typed texts return.
    auto *tile = new PrivacyTile;
    m_terms = tile->box();

    auto *terms = new AccentButton(QStringLiteral("مشاهده قوانین و شرایط استفاده"), AppIcon::OpenInNew, AccentButton::Kind::Text);
    terms->setObjectName(QStringLiteral("signup-terms-link"));
    connect(terms, &QAbstractButton::clicked, this, &SignupAuthCard::openTerms);

    auto *submitButton = new AuthPrimaryGradientButton(QStringLiteral("ثبت‌نام"));
    connect(submitButton, &QAbstractButton::clicked, this, &SignupAuthCard::submit);

    QWidget *form = column({new AuthTitle(QStringLiteral("ساخت حساب کاربری")), google,
                            authDivider(QStringLiteral("یا با ایمیل ثبت‌نام کنید")), fieldLabel(QStringLiteral("ایمیل")),
                            email, fieldLabel(QStringLiteral("رمز عبور")), password, passwordHint(), tile, terms,
                            submitButton,
                            toggleRow(QStringLiteral("حساب دارید؟"), QStringLiteral("وارد شوید"), m_callbacks.onToggleMode,
                                      "auth-toggle-button")});
    auto *panel = new GlassPanel(form, formPanelOptions(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
}

bool SignupAuthCard::acceptedTerms() const
{
    return m_terms->isChecked();
}

// The one way to a sign-up by e-mail: without the tick the callback is not called and a snack bar
// asks for it. The Google button does not pass through here.
void SignupAuthCard::submit()
{
    if (acceptedTerms()) {
        m_callbacks.onSubmit();
        return;
    }
    showTimedSnackBar(this, QStringLiteral("لطفا قوانین و حریم خصوصی را بپذیرید."));
}

void SignupAuthCard::openTerms()
{
    // The page pointer is a parameter and not a capture: parameters are copied into the coroutine
    // frame, while the lambda object is a temporary that is gone before the task resumes.
    spawn([](QPointer<SignupAuthCard> self) -> QCoro::Task<> {
        auto opening = UrlLauncher::openExternal(QUrl(BuildConfig::webOrigin() + QStringLiteral("/pages/terms")));
        const bool opened = co_await std::move(opening);
        if (!opened && self)
            showTimedSnackBar(self, QStringLiteral("باز کردن صفحه قوانین انجام نشد."));
    }(QPointer<SignupAuthCard>(this)));
}

ForgotPasswordDialog::ForgotPasswordDialog(const QString &initialEmail, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("forgot-password-dialog"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *title = plainLabel(QStringLiteral("بازیابی رمز عبور"), Theme::font(Theme::TextStyle::TitleLarge, QFont::Bold), Qt::white);
    title->setObjectName(QStringLiteral("forgot-password-title"));
    // Absolute: a plain right alignment reads as the far side in a right-to-left dialog.
    title->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    layout->addWidget(title);
    layout->addWidget(plainLabel(QStringLiteral("ایمیل حساب کاربری را وارد کنید تا لینک بازنشانی رمز برای شما ارسال شود."),
                                 Theme::font(Theme::TextStyle::BodyMedium), Theme::color(Theme::kOnSurface)));
    layout->addWidget(plainLabel(QStringLiteral("ایمیل"), Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold), Qt::white));
    // A field of its own, filled from the sign-in e-mail but not tied to it, so edits here leave
    // the card's text alone.
    m_email = new QLineEdit(initialEmail);
    m_email->setObjectName(QStringLiteral("forgot-email-field"));
    m_email->setLayoutDirection(Qt::LeftToRight);
    m_email->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_email->setStyleSheet(fieldStyle());
    m_email->addAction(makeIcon(AppIcon::Email, Theme::color(Theme::kOnSurfaceMuted)), QLineEdit::LeadingPosition);
    connect(m_email, &QLineEdit::returnPressed, this, [this] {
        if (!m_sending)
            submit();
    });
    layout->addWidget(m_email);
    m_errorLabel = plainLabel(QString(), Theme::font(Theme::TextStyle::BodySmall), Theme::color(Theme::kError));
    m_errorLabel->setObjectName(QStringLiteral("forgot-error"));
    layout->addWidget(m_errorLabel);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new AccentButton(QStringLiteral("انصراف"), std::nullopt, AccentButton::Kind::Text);
    m_cancel->setObjectName(QStringLiteral("forgot-cancel"));
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(this); });
    actions->addWidget(m_cancel);
    m_send = new AccentButton(QStringLiteral("ارسال لینک"), std::nullopt, AccentButton::Kind::Filled);
    m_send->setObjectName(QStringLiteral("forgot-send"));
    m_send->setMinimumWidth(120);
    connect(m_send, &QAbstractButton::clicked, this, &ForgotPasswordDialog::submit);
    // A child of the button but in no layout, so refresh() has to place it by hand.
    m_spinner = new ProgressSpinner(18, m_send);
    actions->addWidget(m_send);
    layout->addLayout(actions);
    refresh();
}

void ForgotPasswordDialog::submit()
{
    if (m_sending)
        return;
    const QString email = m_email->text().trimmed();
    // A rough check that only saves pointless requests: blank input and "name" are stopped, while
    // "a@" passes and is left to the service.
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        m_error = QStringLiteral("ایمیل معتبر وارد کنید.");
        refresh();
        return;
    }
    // Set before the task starts, so a second press or Enter finds it and returns. Clearing the
    // old error makes its label disappear during the new attempt.
    m_sending = true;
    m_error.reset();
    refresh();
    spawn(send(QPointer<ForgotPasswordDialog>(this), email));
}

QCoro::Task<> ForgotPasswordDialog::send(QPointer<ForgotPasswordDialog> self, QString email)
{
    try {
        const Json answer = co_await api().forgotPassword(email);
        // The text becomes the dialog's result, which the opener shows after closing. m_sending
        // stays set, so the closing dialog accepts no further submission.
        if (self)
            closeOverlay(self.data(), successMessage(answer));
    } catch (...) {
        if (!self)
            co_return;
        // The dialog stays open with the address still in the field; unlocking it lets the user
        // try again.
        self->m_sending = false;
        self->m_error = failureText(std::current_exception());
        self->refresh();
    }
}

// Derives the look of the controls from m_sending and m_error, so each change of either must be
// followed by a call. While sending, the button's text gives way to the spinner and cancelling is
// disabled.
void ForgotPasswordDialog::refresh()
{
    m_email->setEnabled(!m_sending);
    m_cancel->setEnabled(!m_sending);
    m_send->setEnabled(!m_sending);
    m_send->setText(m_sending ? QString() : QStringLiteral("ارسال لینک"));
    m_spinner->setVisible(m_sending);
    m_spinner->move((m_send->sizeHint().width() - 18) / 2, (m_send->sizeHint().height() - 18) / 2);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

QCoro::Task<> openNeskSupport(QWidget *context)
{
    QPointer<QWidget> guard(context);
    // Strict mode makes a malformed address invalid instead of repairing it. An invalid one skips
    // the launcher and ends in the same message as a failed opening.
    const QUrl url(BuildConfig::supportUrl(), QUrl::StrictMode);
    bool opened = false;
    if (url.isValid()) {
        try {
            auto opening = UrlLauncher::openExternal(url);
            opened = co_await std::move(opening);
        } catch (...) {
            // An exception counts as not opened, so the caller, which only spawns this task, needs
            // no error handling of its own.
            opened = false;
        }
    }
    if (!opened && guard)
        showTimedSnackBar(guard, QStringLiteral("امکان باز کردن لینک پشتیبانی وجود ندارد."));
}
