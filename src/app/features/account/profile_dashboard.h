/*
 * Declares a widget that keeps the user record twice: as JSON for the pages and buttons that take
 * it whole, and as single values read out of it for its own labels. A new record replaces both
 * together through setMe(), so the getters agree with each other after it returns. The widget
 * pointers are set up during construction, but the avatar image and the banner come and go with
 * the data.
 */
#pragma once
// The signed-in face of the account page: who the user is, the subscription, the Telegram link, the
// e-mail verification invitation and the cards to the user's pages and lists.
#include "core/json.h"
#include "data/resource.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppNetworkImage;
class ElidedLabel;
class ProfileAvatarRing;
class EmailVipGiftBanner;
class ProfileActionGrid;
class ProfileHeroActions;
class QScrollArea;
class QVBoxLayout;
class PullToRefresh;
class TelegramAccountSyncPanel;

class ProfileDashboard : public QWidget {
    Q_OBJECT
public:
    // onSignOut receives this dashboard and may be empty, in which case the sign-out tap is
    // ignored. onRefresh is shared by the pull gesture, the Telegram panel, the banner and the
    // profile editor.
    ProfileDashboard(const Resource &me, std::function<QCoro::Task<>()> onRefresh,
                     std::function<QCoro::Task<>(QWidget *dashboard)> onSignOut, QWidget *parent = nullptr);

    // A newer user record, shown in place: the scroll position, the focus and what the panels hold
    // (the Telegram link, a running request) stay.
    void setMe(const Resource &me);

    const Json &user() const { return m_user; }
    QString displayName() const { return m_name; }
    QString email() const { return m_email; }
    QString avatarUrl() const { return m_avatarUrl; }
    bool isVip() const { return m_vip; }
    bool isWide() const { return m_wide; }
    QStringList pillTexts() const { return m_pills; }
    // Null while the user has no avatar URL; ask again after setMe().
    AppNetworkImage *avatarImage() const { return m_avatarImage; }
    TelegramAccountSyncPanel *telegramPanel() const { return m_telegram; }
    // Null unless the invitation is showing, so don't hold on to it across setMe().
    EmailVipGiftBanner *emailBanner() const { return m_banner; }
    ProfileActionGrid *grid() const { return m_grid; }
    ProfileHeroActions *heroActions() const { return m_hero; }
    QScrollArea *scrollArea() const { return m_scroll; }
    PullToRefresh *pullToRefresh() const { return m_pull; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readValues(const Resource &me);
    void showIdentity();
    void showBanner();
    QWidget *buildIdentity();
    ProfileActionGrid *buildGrid();
    void push(std::function<QWidget *(QWidget *parent)> page);
    void applyWidth();

    Json m_user;
    std::function<QCoro::Task<>()> m_onRefresh;
    std::function<QCoro::Task<>(QWidget *)> m_onSignOut;
    QString m_name;
    QString m_email;
    QString m_avatarUrl;
    bool m_vip = false;
    bool m_verified = false;
    QString m_telegramId;
    // Texts of the pills on screen, compared by showIdentity() to decide whether to rebuild them.
    QStringList m_pills;
    bool m_wide = false;
    // Tells a narrow layout from one not yet applied, which m_wide alone cannot.
    bool m_widthApplied = false;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    ProfileAvatarRing *m_avatarRing = nullptr;
    AppNetworkImage *m_avatarImage = nullptr;
    ElidedLabel *m_nameLabel = nullptr;
    ElidedLabel *m_emailLabel = nullptr;
    QWidget *m_verifiedBadge = nullptr;
    QWidget *m_pillBox = nullptr;
    QScrollArea *m_scroll = nullptr;
    PullToRefresh *m_pull = nullptr;
    TelegramAccountSyncPanel *m_telegram = nullptr;
    EmailVipGiftBanner *m_banner = nullptr;
    ProfileActionGrid *m_grid = nullptr;
    ProfileHeroActions *m_hero = nullptr;
};
