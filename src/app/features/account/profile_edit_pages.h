/*
 * Declares the profile and password pages and the avatar picker they draw on. EditProfilePage owns
 * the chosen avatar id; AvatarGrid and its tiles show it and report taps through callbacks, and
 * selectAvatar() passes each new choice back down to them. Each page has a public save() that is
 * ignored while a save is running, and hands the waiting to a private static coroutine that can
 * outlive the page.
 */
#pragma once
// The pages that change the profile: the display name with the avatar, and the password.
#include "core/json.h"
#include "data/resource.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AccentButton;
class AppNetworkImage;
class QLineEdit;
class QVariantAnimation;
// A forward declaration is enough, because the page holds only a pointer to the panel.
template<typename T>
class CachedFuturePanel;

// The avatar id of a user map: `avatar_id` as an integer or integer text, else the avatar object's id.
std::optional<qint64> currentAvatarId(const Json &user);
// The picture of one record of the avatar list.
QString resourceAvatarUrl(const Resource &avatar);

// A round avatar button with a picture, or an icon when the record has no picture address. It does
// not select itself on a tap: it calls onTap and waits for setSelected().
class AvatarChoiceTile : public QAbstractButton {
    Q_OBJECT
public:
    AvatarChoiceTile(const Resource &avatar, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    const Resource &avatar() const { return m_avatar; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {72, 72}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Resource m_avatar;
    // The state asked for, which changes at once; m_selection follows it over the animation.
    bool m_selected;
    qreal m_selection;   // 0 unselected, 1 selected; animated between
    // Exactly one of m_image and m_placeholder is created, in the constructor.
    AppNetworkImage *m_image = nullptr;
    QWidget *m_placeholder = nullptr;
    QVariantAnimation *m_animation;
};

// The tiles in rows that never scroll by themselves: 6 columns from kSixColumnWindowWidth of window
// width, else 4.
class AvatarGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSixColumnWindowWidth = 640;
    static constexpr int kGap = 10;
    AvatarGrid(const QList<Resource> &avatars, std::optional<qint64> selected, std::function<void(qint64)> onSelect,
               QWidget *parent = nullptr);
    // Depends on the width of the window, so the answer can change without the grid being resized.
    int columns() const;
    const std::vector<AvatarChoiceTile *> &tiles() const { return m_tiles; }
    void setSelected(std::optional<qint64> id);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    // The tiles are children of the grid, which deletes them; the vector keeps the order of the
    // records.
    std::vector<AvatarChoiceTile *> m_tiles;
    // The column count of the last place(), compared when the window width changes; 0 before the
    // first one.
    int m_placedColumns = 0;
};

class EditProfilePage : public QWidget {
    Q_OBJECT
public:
    EditProfilePage(const Json &user, std::function<QCoro::Task<>()> onRefresh, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_nameField; }
    QAbstractButton *removeButton() const { return m_remove; }
    AccentButton *saveButton() const { return m_saveButton; }
    std::optional<qint64> selectedAvatarId() const { return m_selectedAvatarId; }
    std::optional<qint64> initialAvatarId() const { return m_initialAvatarId; }
    // Null until a list with avatars has been built, so callers have to test it.
    AvatarGrid *avatarGrid() const { return m_grid; }
    bool isSaving() const { return m_saving; }

    void selectAvatar(std::optional<qint64> id);
    void save();

private:
    static QCoro::Task<> runSave(QPointer<EditProfilePage> self, QString name);
    void setSaving(bool saving);
    void startAvatarReads();

    // The user as it was when the page opened; runSave() compares the name with it.
    Json m_user;
    std::function<QCoro::Task<>()> m_onRefresh;
    std::optional<qint64> m_initialAvatarId;
    // nullopt when no avatar is chosen, either from the start or after the remove button.
    std::optional<qint64> m_selectedAvatarId;
    bool m_saving = false;
    QLineEdit *m_nameField = nullptr;
    QAbstractButton *m_remove = nullptr;
    AccentButton *m_saveButton = nullptr;
    CachedFuturePanel<QList<Resource>> *m_avatarPanel = nullptr;
    // The panel may replace or delete the grid at any time, hence no plain pointer.
    QPointer<AvatarGrid> m_grid;
};

class ChangePasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordPage(QWidget *parent = nullptr);

    QLineEdit *currentField() const { return m_current; }
    QLineEdit *newField() const { return m_new; }
    QLineEdit *repeatField() const { return m_repeat; }
    AccentButton *saveButton() const { return m_saveButton; }
    bool isSaving() const { return m_saving; }
    // Refuses wrong input with a snackbar and sends nothing in that case.
    void save();

private:
    static QCoro::Task<> runSave(QPointer<ChangePasswordPage> self, QString current, QString password);
    void setSaving(bool saving);

    bool m_saving = false;
    QLineEdit *m_current = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_repeat = nullptr;
    AccentButton *m_saveButton = nullptr;
};
