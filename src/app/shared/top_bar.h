#pragma once
// The bar a page puts at its top: from a window width of 1024 the wide floating bar with the
// mini-series link, the search field, the notification bell and the account action; below it a
// compact 56-pixel strip with the search field and the bell. None holds a text field: the search
// field opens the browse page, the bell the notifications page, the account action the account page.
#include "core/async.h"
#include "core/json.h"
#include "data/resource.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

inline constexpr int kTopBarCompactBelow = 1420;   // the wide bar's own compact form
inline constexpr int kTopBarMaxWidth = 1600;

// The avatar URL of a user's JSON map: the first non-null of "url", "image" and "avatar" inside its
// "avatar" map, as text; "" otherwise.
QString avatarUrl(const Json &user);

class AppTopBar : public QWidget {
    Q_OBJECT
public:
    explicit AppTopBar(QWidget *parent = nullptr);
    // The bar on show: a DesktopWebsiteTopBar, or the compact strip (object name "compact-top-bar").
    QWidget *current() const { return m_current; }
    bool isWide() const { return m_wide; }

private:
    void rebuild();

    QPointer<QWidget> m_current;
    bool m_wide = false;
    bool m_built = false;
};

// The search field look-alike: a rounded 56-pixel field that opens the browse page when clicked.
class HeaderSearchBar : public QAbstractButton {
    Q_OBJECT
public:
    explicit HeaderSearchBar(QWidget *parent = nullptr);
    // The "Ctrl K" chip, shown only in a wide window.
    bool showsKeyChip() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
};

// A round click target over the bell; the bell itself gets no pointer input, so a click anywhere on
// it opens the notifications page.
class NotificationBellTarget : public QAbstractButton {
    Q_OBJECT
public:
    explicit NotificationBellTarget(QWidget *parent = nullptr);
    QWidget *bell() const { return m_bell; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override {}

private:
    QWidget *m_bell;
};

// The account action: a sign-up and sign-in button without a user, else the user's avatar and name.
class DesktopAccountAction : public QAbstractButton {
    Q_OBJECT
public:
    DesktopAccountAction(std::optional<Resource> user, bool compact, std::function<void()> action,
                         QWidget *parent = nullptr);
    bool hasUser() const { return m_user.has_value(); }
    // The name shown: "name", else "email" (both trimmed), of the user map; "" when neither.
    QString displayName() const { return m_name; }
    QString avatarUrl() const { return m_avatar; }
    static Json userMap(const Resource &user);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<Resource> m_user;
    bool m_compact;
    QString m_name;
    QString m_avatar;
};

class DesktopWebsiteTopBar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopWebsiteTopBar(QWidget *parent = nullptr);
    ~DesktopWebsiteTopBar() override;

    bool isCompact() const { return m_compact; }
    // The three gaps of the row, from the right.
    QList<int> gaps() const;
    QWidget *miniSeriesLink() const { return m_link; }
    DesktopAccountAction *accountAction() const { return m_account; }
    // Loads the signed-in user again and shows the result.
    void refreshUser();
    SharedFuture<std::optional<Resource>> user() const { return m_user; }

private:
    static QCoro::Task<std::optional<Resource>> loadUser();
    static QCoro::Task<> followUser(QPointer<DesktopWebsiteTopBar> self, SharedFuture<std::optional<Resource>> user,
                                    quint64 generation);
    void arrange();
    void showAccount();

    QWidget *m_box;
    QWidget *m_link;
    HeaderSearchBar *m_search;
    NotificationBellTarget *m_bell;
    QWidget *m_accountSlot;
    QPointer<DesktopAccountAction> m_account;
    class QHBoxLayout *m_row;
    class QSpacerItem *m_gaps[3];
    SharedFuture<std::optional<Resource>> m_user;
    std::optional<Resource> m_loadedUser;
    quint64 m_userGeneration = 0;
    bool m_compact = false;
};
