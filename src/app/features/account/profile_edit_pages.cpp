/*
 * Builds two account forms, one for display name and avatar, one for the password, with the avatar
 * tiles and the grid they use. Both forms run the same course: save() checks the input, sets the
 * busy state and starts a static runSave coroutine, which awaits the API, shows a snackbar, clears
 * the busy state and goes back on success. The coroutines hold the page through a QPointer and
 * test it after waiting. The avatar choice lives in the page, not in the grid: a tap travels from
 * tile to grid to selectAvatar(), which then marks the tiles.
 */
#include "features/account/profile_edit_pages.h"

#include "core/async.h"
#include "core/theme.h"
#include "core/utils.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "features/account/auth_cards.h"
#include "features/account/profile_values.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/layout.h"
#include "shared/navigation.h"
#include "shared/network_image.h"
#include "shared/overlays.h"
#include "shared/scroll_content.h"
#include "shared/state_widgets.h"
#include "shared/window_width.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QHash>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

constexpr int kSelectionMs = 180;
constexpr int kPasswordPanelWidth = 460;
const QString kSaving = QStringLiteral("در حال ذخیره...");

constexpr int kLabelRoom = 16;   // above the text of a field that holds some, for its label

QString fieldStyle()
{
    return QStringLiteral("QLineEdit { background: rgba(255,255,255,0.06); border: 1px solid rgba(255,255,255,0.16);"
                          " border-radius: 14px; padding: 0 12px; color: #E2E8F0; min-height: 54px;"
                          " lineedit-password-character: 8226; }"
                          "QLineEdit:focus { border-color: #4DA6FF; }");
}

// A text field that keeps saying what it is: empty, its label is the placeholder; holding text, the
// label stands small above the text, in the accent colour while the field has the focus.
class LabelledField : public QLineEdit {
public:
    LabelledField(const QString &label, const QString &text, AppIcon icon, bool obscured) : QLineEdit(text)
    {
        setPlaceholderText(label);
        setAccessibleName(label);
        setStyleSheet(fieldStyle());
        addAction(makeIcon(icon, Theme::color(Theme::kOnSurfaceMuted), 20), QLineEdit::LeadingPosition);
        if (obscured)
            obscurePasswordText(this);
        m_label = new ElidedLabel(label, this);
        m_label->setObjectName(QStringLiteral("field-label"));
        m_label->setTextFont(Theme::font(Theme::TextStyle::LabelSmall));
        // The label lies over the line edit, so clicks on it have to pass through to place the
        // cursor.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(this, &QLineEdit::textChanged, this, [this] { follow(); });
        // The text was set by the base constructor, before textChanged was connected, so the first
        // state has to be asked for here.
        follow();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLineEdit::resizeEvent(event);
        place();
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        follow();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        follow();
    }
    // A change of direction moves the leading icon to the other side without resizing the field,
    // so resizeEvent() alone would leave the label at the wrong end.
    void changeEvent(QEvent *event) override
    {
        QLineEdit::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange)
            place();
    }

private:
    // Runs on every text and focus change. The colour is set each time, but the margin and the
    // position only when the field turns from empty to filled or back.
    void follow()
    {
        const bool filled = !text().isEmpty();
        m_label->setColor(hasFocus() ? QColor(0x4D, 0xA6, 0xFF) : Theme::color(Theme::kOnSurfaceMuted));
        // isVisibleTo() is used because isVisible() stays false until the window is shown. A new
        // label already counts as visible to its parent, so without m_placed a field built with
        // text would return here and never get its top margin.
        if (filled == m_label->isVisibleTo(this) && m_placed)
            return;
        m_label->setVisible(filled);
        // Pushes the text down by the height of the label; an empty field gets the margin back, so
        // its placeholder is centred again.
        setTextMargins(0, filled ? kLabelRoom : 0, 0, 0);
        place();
    }

    // Over the start of the text: past the leading icon, which stands at the right under right-to-left.
    void place()
    {
        m_placed = true;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int start = 13;   // border and padding
        // The line edit shows its actions as child tool buttons, so their geometry tells how much
        // room the leading side has lost.
        for (const QWidget *side : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
            if (side->isHidden())
                continue;
            // The extent is measured from the side where the text starts. In a right-to-left field
            // 300 wide, a button whose left edge is at 262 has an extent of 38, so the label
            // starts 42 from the right.
            const int extent = rtl ? width() - side->geometry().left() : side->geometry().right() + 1;
            // A button at the far end reaches past half the width and must not push the label.
            if (extent < width() / 2)
                start = std::max(start, extent + 4);
        }
        // The inner max keeps the upper bound at 0 or more in a very narrow field; std::clamp is
        // undefined when the upper bound is below the lower one.
        const int labelWidth = std::clamp(m_label->sizeHint().width(), 0, std::max(0, width() - start - 13));
        m_label->setGeometry(rtl ? width() - start - labelWidth : start, 6, labelWidth, kLabelRoom);
        m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    }

    ElidedLabel *m_label = nullptr;
    bool m_placed = false;
};

QLineEdit *textField(const QString &label, const QString &text, AppIcon icon, bool obscured)
{
    return new LabelledField(label, text, icon, obscured);
}

ElidedLabel *heading(const QString &text)
{
    auto *label = new ElidedLabel(text);
    label->setTextFont(Theme::font(Theme::TextStyle::TitleMedium, QFont::Bold));
    label->setColor(Qt::white);
    return label;
}

QWidget *scrolling(QWidget *content)
{
    return seeThroughScrollArea(content);
}

AppPage *pageFrame(const QString &title, QWidget *body, QWidget *parent)
{
    AppPageOptions options;
    options.leading = createBackButton();
    options.showSearch = true;
    return new AppPage(title, body, options, parent);
}

// Does nothing when the page sits in no navigator or has no page under it to return to.
void popIfPossible(QWidget *page)
{
    Navigator *navigator = Navigator::of(page);
    if (navigator && navigator->canPop())
        navigator->pop();
}

// Takes a number or its text: 12 and "12" both give 12, while "12a", an empty string, null or an
// object give nullopt.
std::optional<qint64> integerOf(const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = jsonText(value).toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> currentAvatarId(const Json &user)
{
    // An avatar_id that is null or not a number does not end the search; the nested avatar object
    // is tried next.
    if (const auto id = integerOf(jsonAt(user, "avatar_id")))
        return id;
    const Json &avatar = jsonAt(user, "avatar");
    if (avatar.is_object())
        return integerOf(jsonAt(avatar, "id"));
    return std::nullopt;
}

QString resourceAvatarUrl(const Resource &avatar)
{
    // The record's own avatar image wins; the plain keys are tried in the order given only when it
    // is empty.
    const QString image = avatar.image(QStringLiteral("avatar"));
    if (!image.isEmpty())
        return image;
    return avatar.firstString({"url", "image_url", "image", "avatar", "path"});
}

// m_selection starts at its end value, so a tile that is built selected shows its full ring at
// once instead of animating to it. An empty onTap is allowed.
AvatarChoiceTile::AvatarChoiceTile(const Resource &avatar, bool selected, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_avatar(avatar), m_selected(selected), m_selection(selected ? 1 : 0),
      m_animation(new QVariantAnimation(this))
{
    // Checkable for assistive technology, which reads the selection as the button's checked state.
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(avatar.title());
    const QString url = resourceAvatarUrl(avatar);
    if (!url.isEmpty()) {
        m_image = new AppNetworkImage(this);
        m_image->setCacheSize(160, 160);
        m_image->setPlaceholderColor(QColor(0x1E, 0x29, 0x3B));
        // The picture covers the middle of the tile, so it must let the mouse through to the
        // button beneath.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_image->setUrl(url);
    } else {
        m_placeholder = new IconView(AppIcon::Person, 28, Theme::color(Theme::kOnSurfaceMuted), this);
        m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_animation->setDuration(kSelectionMs);
    // Each animation step only stores the value and asks for a repaint; paintEvent() derives glow,
    // colour and width from it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_selection = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

void AvatarChoiceTile::setSelected(bool selected)
{
    // Must come before the early return. A click toggles a checkable button by itself, so tapping
    // the selected tile unchecks it while m_selected is still true; this line sets the checked
    // state right again.
    setChecked(selected);
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // Starts from what is on screen, so a change halfway does not jump: a tile at 0.4 that is
    // deselected runs from 0.4 down to 0.
    m_animation->setStartValue(m_selection);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

void AvatarChoiceTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Ring (3) and gap (3 selected, 5 unselected): the picture keeps one size either way.
    const int inset = 6;
    // A 72 by 72 tile gives a side of 60 and a box at (6, 6). Below 12 pixels the side is 0, never
    // negative.
    const int side = std::max(0, std::min(width(), height()) - 2 * inset);
    const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
    if (m_image) {
        m_image->setLayoutSize(side, side);
        // Half the side as corner radius turns the square picture into a circle.
        m_image->setCornerRadius(side / 2.0);
        m_image->setGeometry(box);
    } else if (m_placeholder) {
        const int icon = m_placeholder->sizeHint().width();
        m_placeholder->setGeometry(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon);
    }
}

namespace {

// The ring of a tile at rest: the same picture for every tile of a size, so a scrolled grid copies
// it instead of stroking a circle per tile and frame.
void paintTileRing(QPainter &painter, qreal side, const QRectF &circle, qreal selection, bool placeholder)
{
    painter.setBrush(Qt::NoBrush);
    // The glow is drawn first, so the ring covers its middle; it fades in with the selection up to
    // an alpha of 70.
    if (selection > 0) {
        QColor glow(0x4D, 0xA6, 0xFF, int(70 * selection));
        painter.setPen(QPen(glow, 6));
        painter.drawEllipse(circle);
    }
    const QColor accent = Theme::color(Theme::kPrimary);
    const QColor faint = Theme::white(0.16);
    const QColor ring = mixColors(faint, accent, selection);
    const qreal width = 1 + 2 * selection;
    painter.setPen(QPen(ring, width));
    // Keeps the inner edge of the ring 1.5 inside the circle while it grows outwards: width 1
    // gives an inset of 1 plus half the pen, 0.5; width 3 gives an inset of 0 plus 1.5. The ring
    // therefore never eats into the gap around the picture.
    const qreal inset = (3 - width) / 2;
    painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    if (placeholder) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1E, 0x29, 0x3B));
        // The circle already lies 1.5 inside the tile, so 4.5 more makes the 6 of resizeEvent():
        // the disc fills the place a picture would have.
        painter.drawEllipse(circle.adjusted(4.5, 4.5, -4.5, -4.5));
    }
    Q_UNUSED(side);
}

} // namespace

void AvatarChoiceTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // Inset by 1.5, half of the widest pen, so the full ring of 3 pixels is not cut off at the
    // tile's edge.
    const QRectF circle((width() - side) / 2 + 1.5, (height() - side) / 2 + 1.5, side - 3, side - 3);
    // Only the two end states are cached. The values between them differ from frame to frame and
    // would fill the cache with pictures that are hardly used again.
    const bool resting = m_selection == 0 || m_selection == 1;
    if (resting) {
        static QHash<QString, QImage> rings;
        const qreal ratio = devicePixelRatioF();
        // Everything that changes the cached picture from tile to tile has to be in the key. A new
        // input to paintTileRing() must be added here too, or tiles would share a wrong ring.
        const QString key = QStringLiteral("%1x%2/%3/%4/%5").arg(width()).arg(height()).arg(m_selection).arg(bool(m_placeholder)).arg(ratio);
        auto found = rings.find(key);
        if (found == rings.end()) {
            // Resizing a window yields a new key for each tile size, so the cache is emptied once
            // it holds more than 16 pictures. The old iterator is not used after that; insert()
            // returns a new one.
            if (rings.size() > 16)
                rings.clear();
            // The image is made in device pixels and told its ratio, so the painter below works in
            // the widget's own coordinates and the ring stays sharp on scaled screens.
            QImage picture(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            paintTileRing(p, side, circle, m_selection, m_placeholder);
            p.end();
            found = rings.insert(key, picture);
        }
        painter.drawImage(QPointF(0, 0), *found);
    } else {
        paintTileRing(painter, side, circle, m_selection, m_placeholder);
    }
    // Drawn apart from the cached ring, as the key says nothing about focus.
    paintFocusRing(painter, this, circle, side / 2);
}

// Makes one child tile for each record, in list order. A tap only reports the id through onSelect,
// which must not be empty; the marks change when the owner calls setSelected().
AvatarGrid::AvatarGrid(const QList<Resource> &avatars, std::optional<qint64> selected,
                       std::function<void(qint64)> onSelect, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avatar-grid"));
    for (const Resource &avatar : avatars) {
        const qint64 id = avatar.id();
        m_tiles.push_back(new AvatarChoiceTile(avatar, selected && *selected == id, [onSelect, id] { onSelect(id); }, this));
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The column count depends on the window and not on the grid, so a window crossing the limit
    // can change it while the grid keeps its width and gets no resize event.
    new WindowWidthWatcher(this, [this] {
        if (columns() != m_placedColumns) {
            updateGeometry();
            place();
        }
    });
}

int AvatarGrid::columns() const
{
    return windowWidth(this) >= kSixColumnWindowWidth ? 6 : 4;
}

// Rows are rounded up. With 10 tiles, 4 columns and a width of 480, a cell is (480 - 30) / 4 =
// 112, there are (10 + 3) / 4 = 3 rows, and the height is 3 * 112 + 2 * 10 = 356.
int AvatarGrid::heightForWidth(int width) const
{
    const int cols = columns();
    const int rows = (int(m_tiles.size()) + cols - 1) / cols;
    const int cell = std::max(1, (width - kGap * (cols - 1)) / cols);
    // Without tiles the formula would give minus one gap, so that case is answered with 0.
    return rows == 0 ? 0 : rows * cell + (rows - 1) * kGap;
}

// Marks the tiles that have this id and clears the others; nullopt clears them all.
void AvatarGrid::setSelected(std::optional<qint64> id)
{
    for (AvatarChoiceTile *tile : m_tiles)
        tile->setSelected(id && tile->avatar().id() == *id);
}

void AvatarGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Uses the same cell formula as heightForWidth(); the two must change together, or the last row
// would be cut off or leave a gap.
void AvatarGrid::place()
{
    const int cols = columns();
    m_placedColumns = cols;
    const int cell = std::max(1, (width() - kGap * (cols - 1)) / cols);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const int column = i % cols;
        const int row = i / cols;
        const int x = column * (cell + kGap);
        // Under right-to-left the first column stands at the right: with a width of 480 and cells
        // of 112 it begins at 368.
        m_tiles[i]->setGeometry(rtl ? width() - x - cell : x, row * (cell + kGap), cell, cell);
    }
    // The height on hand may still belong to another width or column count, so the layout is asked
    // to measure again.
    if (heightForWidth(width()) != height())
        updateGeometry();
}

// Keeps the starting avatar id beside the current one, so that runSave() can tell whether the
// avatar was changed at all.
EditProfilePage::EditProfilePage(const Json &user, std::function<QCoro::Task<>()> onRefresh, QWidget *parent)
    : QWidget(parent), m_user(user), m_onRefresh(std::move(onRefresh))
{
    setObjectName(QStringLiteral("edit-profile-page"));
    m_initialAvatarId = currentAvatarId(m_user);
    m_selectedAvatarId = m_initialAvatarId;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(16);

    auto *nameBody = new QWidget;
    auto *nameColumn = new QVBoxLayout(nameBody);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(12);
    nameColumn->addWidget(heading(QStringLiteral("نام نمایشی")));
    m_nameField = textField(QStringLiteral("نام"), ProfileValues::string(m_user, "name"), AppIcon::Person, false);
    m_nameField->setObjectName(QStringLiteral("profile-name-field"));
    connect(m_nameField, &QLineEdit::returnPressed, this, [this] {
        if (!m_saving)
            save();
    });
    nameColumn->addWidget(m_nameField);
    column->addWidget(new GlassPanel(nameBody));

    auto *avatarBody = new QWidget;
    auto *avatarColumn = new QVBoxLayout(avatarBody);
    avatarColumn->setContentsMargins(0, 0, 0, 0);
    avatarColumn->setSpacing(12);
    auto *avatarHead = new QHBoxLayout;
    avatarHead->addWidget(heading(QStringLiteral("آواتار")), 1);
    auto *remove = new AccentButton(QStringLiteral("حذف"), AppIcon::Close, AccentButton::Kind::Text);
    remove->setObjectName(QStringLiteral("avatar-remove-button"));
    connect(remove, &QAbstractButton::clicked, this, [this] { selectAvatar(std::nullopt); });
    m_remove = remove;
    avatarHead->addWidget(remove);
    avatarColumn->addLayout(avatarHead);
    // The panel's callbacks can run when the page is already being torn down, so they go through
    // this pointer instead of a plain this.
    QPointer<EditProfilePage> self(this);
    m_avatarPanel = new CachedFuturePanel<QList<Resource>>(
        SharedFuture<std::optional<QList<Resource>>>(api().cachedAvatars()), SharedFuture<QList<Resource>>(api().avatars()),
        [self](QWidget *parent, const QList<Resource> &avatars) -> QWidget * {
            if (avatars.isEmpty())
                return new EmptyState(QStringLiteral("آواتاری برای انتخاب وجود ندارد."), {}, {}, parent);
            // The grid starts from the page's present choice, not the saved one, so a choice made
            // on the cached list survives when a later list replaces the grid.
            auto *grid = new AvatarGrid(avatars, self ? self->m_selectedAvatarId : std::nullopt,
                                        [self](qint64 id) {
                                            if (self)
                                                self->selectAvatar(id);
                                        },
                                        parent);
            // Remembered so that selectAvatar() can mark the tiles. The QPointer turns null by
            // itself when a grid is destroyed.
            if (self)
                self->m_grid = grid;
            return grid;
        },
        [self] {
            if (self)
                self->startAvatarReads();
        },
        [](QWidget *parent) -> QWidget * { return new InlineLoadingState(parent); });
    avatarColumn->addWidget(m_avatarPanel);
    column->addWidget(new GlassPanel(avatarBody));

    m_saveButton = new AccentButton(QStringLiteral("ذخیره تغییرات"), AppIcon::Save, AccentButton::Kind::Filled);
    m_saveButton->setObjectName(QStringLiteral("profile-save-button"));
    connect(m_saveButton, &QAbstractButton::clicked, this, &EditProfilePage::save);
    column->addWidget(m_saveButton);
    column->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pageFrame(QStringLiteral("ویرایش پروفایل"), scrolling(content), this));
    // Sets the first state of the remove button; tiles that exist already are marked as well.
    selectAvatar(m_selectedAvatarId);
}

// Runs when the panel asks for another try and gives it a new pair of reads, cached and live.
void EditProfilePage::startAvatarReads()
{
    m_avatarPanel->setFutures(SharedFuture<std::optional<QList<Resource>>>(api().cachedAvatars()),
                              SharedFuture<QList<Resource>>(api().avatars()));
}

// The one place where the choice changes, for taps and for the remove button alike. Nothing is
// sent until save(); nullopt means no avatar.
void EditProfilePage::selectAvatar(std::optional<qint64> id)
{
    m_selectedAvatarId = id;
    m_remove->setEnabled(id.has_value());
    if (m_grid)
        m_grid->setSelected(id);
}

// m_saving is the lock that save() tests. The button only mirrors it, since the Return key reaches
// save() without the button.
void EditProfilePage::setSaving(bool saving)
{
    m_saving = saving;
    m_saveButton->setEnabled(!saving);
    m_saveButton->setBusy(saving);
    m_saveButton->setText(saving ? kSaving : QStringLiteral("ذخیره تغییرات"));
}

void EditProfilePage::save()
{
    if (m_saving)
        return;
    // Trimmed first, so a name made of spaces alone is refused as empty.
    const QString name = m_nameField->text().trimmed();
    if (name.isEmpty()) {
        spawn(showSnackBar(this, QStringLiteral("نام نمایشی را وارد کنید.")));
        return;
    }
    // Must come before runSave() is called. A QCoro task starts at once, and with nothing changed
    // and no onRefresh it can finish without waiting; setting the state afterwards would leave the
    // page busy.
    setSaving(true);
    spawn(runSave(QPointer<EditProfilePage>(this), name));
}

// Static and with its arguments by value, so the coroutine's frame owns what it needs even if the
// page is destroyed during a wait. Everything read from the page is copied before the first
// co_await.
QCoro::Task<> EditProfilePage::runSave(QPointer<EditProfilePage> self, QString name)
{
    const bool nameChanged = name != ProfileValues::string(self->m_user, "name");
    // Comparing optionals covers removal too: 7 to nullopt is a change, nullopt to nullopt is not.
    const bool avatarChanged = self->m_selectedAvatarId != self->m_initialAvatarId;
    const std::optional<qint64> avatar = self->m_selectedAvatarId;
    const std::function<QCoro::Task<>()> onRefresh = self->m_onRefresh;
    try {
        if (nameChanged)
            co_await api().updateName(name);
        // Runs after the name has gone through. If this call fails, the new name is already
        // stored, while m_user and the starting id stay as they were, so another try sends the
        // name again.
        if (avatarChanged)
            co_await api().updateAvatar(avatar);
        // Awaited before the page is tested, so the refresh happens even when the user has left.
        // Its failure ends in the handler below like a failed update.
        if (onRefresh)
            co_await onRefresh();
        if (!self)
            co_return;
        // Snackbar and state come before the pop, as the page may not outlive it.
        spawn(showSnackBar(self, QStringLiteral("پروفایل به‌روزرسانی شد.")));
        self->setSaving(false);
        popIfPossible(self);
    } catch (...) {
        if (!self)
            co_return;
        // C++ forbids co_await inside a handler, so the message is spawned. The page stays open
        // with the input kept for another try.
        spawn(showSnackBar(self, failureText(std::current_exception())));
        self->setSaving(false);
    }
}

ChangePasswordPage::ChangePasswordPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("change-password-page"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("به‌روزرسانی رمز عبور")));
    auto *intro = new ElidedLabel(QStringLiteral("برای امنیت حساب، رمز فعلی را وارد و سپس رمز جدید را ثبت کنید."));
    intro->setMaxLines(3);
    intro->setTextFont(Theme::font(Theme::TextStyle::BodyMedium));
    intro->setColor(Theme::color(Theme::kOnSurfaceMuted));
    column->addWidget(intro);
    m_current = textField(QStringLiteral("رمز فعلی"), {}, AppIcon::Lock, true);
    m_current->setObjectName(QStringLiteral("current-password-field"));
    m_new = textField(QStringLiteral("رمز جدید"), {}, AppIcon::Lock, true);
    m_new->setObjectName(QStringLiteral("new-password-field"));
    m_repeat = textField(QStringLiteral("تکرار رمز جدید"), {}, AppIcon::Lock, true);
    m_repeat->setObjectName(QStringLiteral("repeat-password-field"));
    // Return walks through the fields and saves from the last one. The tab reason makes a line
    // edit select its text, so typing replaces what was there.
    connect(m_current, &QLineEdit::returnPressed, m_new, [this] { m_new->setFocus(Qt::TabFocusReason); });
    connect(m_new, &QLineEdit::returnPressed, m_repeat, [this] { m_repeat->setFocus(Qt::TabFocusReason); });
    connect(m_repeat, &QLineEdit::returnPressed, this, [this] {
        if (!m_saving)
            save();
    });
    column->addWidget(m_current);
    column->addWidget(m_new);
    column->addWidget(m_repeat);
    m_saveButton = new AccentButton(QStringLiteral("تغییر رمز عبور"), AppIcon::Lock, AccentButton::Kind::Filled);
    m_saveButton->setObjectName(QStringLiteral("password-save-button"));
    connect(m_saveButton, &QAbstractButton::clicked, this, &ChangePasswordPage::save);
    column->addWidget(m_saveButton);
    auto *panel = new GlassPanel(body);
    panel->setObjectName(QStringLiteral("change-password-panel"));
    panel->setMaximumWidth(kPasswordPanelWidth);

    // The panel takes all the width up to its maximum; what is left is shared by both sides.
    auto *content = new QWidget;
    auto *centre = new QVBoxLayout(content);
    centre->setContentsMargins(16, 24, 16, 32);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(panel, 1000);
    row->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pageFrame(QStringLiteral("تغییر رمز عبور"), scrolling(content), this));
}

void ChangePasswordPage::setSaving(bool saving)
{
    m_saving = saving;
    m_saveButton->setEnabled(!saving);
    m_saveButton->setBusy(saving);
    m_saveButton->setText(saving ? kSaving : QStringLiteral("تغییر رمز عبور"));
}

// Shows one refusal at a time, in this order: a missing field, a short new password, a repeat that
// differs. The passwords are not trimmed, since spaces may belong to them.
void ChangePasswordPage::save()
{
    if (m_saving)
        return;
    const QString current = m_current->text();
    const QString password = m_new->text();
    QString refusal;
    if (current.isEmpty() || password.isEmpty())
        refusal = QStringLiteral("رمز فعلی و رمز جدید را وارد کنید.");
    else if (password.size() < 8)
        refusal = QStringLiteral("رمز جدید باید حداقل ۸ کاراکتر باشد.");
    else if (m_repeat->text() != password)
        refusal = QStringLiteral("تکرار رمز عبور با رمز جدید یکسان نیست.");
    if (!refusal.isEmpty()) {
        spawn(showSnackBar(this, refusal));
        return;
    }
    // Set before the coroutine starts, for the same reason as in the profile form.
    setSaving(true);
    spawn(runSave(QPointer<ChangePasswordPage>(this), current, password));
}

// Both passwords are copied into the coroutine, so later edits in the fields do not change what is
// sent.
QCoro::Task<> ChangePasswordPage::runSave(QPointer<ChangePasswordPage> self, QString current, QString password)
{
    try {
        const Json answer = co_await api().updatePassword(current, password);
        if (!self)
            co_return;
        // The message is taken from the server's answer, unlike the fixed text of the profile
        // form.
        spawn(showSnackBar(self, successMessage(answer)));
        self->setSaving(false);
        popIfPossible(self);
    } catch (...) {
        if (!self)
            co_return;
        spawn(showSnackBar(self, failureText(std::current_exception())));
        self->setSaving(false);
    }
}
