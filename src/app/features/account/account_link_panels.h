#pragma once
// The two panels of the profile dashboard that reach outside the client: linking the account to the
// service's Telegram bot, and sending the e-mail verification again.
#include "core/json.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class AccentButton;
class QAbstractButton;
class ElidedLabel;
class IconView;
class ProgressSpinner;
class QGridLayout;

// From this width on a panel is one row of icon, texts and buttons.
inline constexpr int kLinkPanelRowWidth = 560;

// The link to open for a Telegram token answer, or "" when it holds neither a link nor a token.
QString telegramSyncLinkFromResult(const Json &answer, const QString &botUrl);

class TelegramAccountSyncPanel : public QWidget {
    Q_OBJECT
public:
    TelegramAccountSyncPanel(const QString &telegramId, std::function<QCoro::Task<>()> onRefresh,
                             QWidget *parent = nullptr);

    bool isSynced() const;
    // A newer record's id; the obtained link and a running request stay.
    void setTelegramId(const QString &telegramId);
    bool isBusy() const { return m_busy; }
    QString syncLink() const { return m_syncLink; }
    bool isRow() const { return m_row; }

    void openSyncLink();
    void copyLink();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<> runOpen(QPointer<TelegramAccountSyncPanel> self);
    void refreshView();
    void arrange();

    QString m_telegramId;
    std::function<QCoro::Task<>()> m_onRefresh;
    bool m_busy = false;
    QString m_syncLink;
    bool m_row = false;
    QWidget *m_content = nullptr;
    QGridLayout *m_grid = nullptr;
    IconView *m_icon = nullptr;
    QWidget *m_texts = nullptr;
    ElidedLabel *m_body = nullptr;
    QWidget *m_buttons = nullptr;
    AccentButton *m_connect = nullptr;
    ProgressSpinner *m_spinner = nullptr;
    QAbstractButton *m_copy = nullptr;
};

class EmailVipGiftBanner : public QWidget {
    Q_OBJECT
public:
    explicit EmailVipGiftBanner(std::function<QCoro::Task<>()> onRefresh, QWidget *parent = nullptr);

    bool isSending() const { return m_sending; }
    bool isRow() const { return m_row; }
    void sendVerification();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<> runSend(QPointer<EmailVipGiftBanner> self);
    void refreshView();
    void arrange();

    std::function<QCoro::Task<>()> m_onRefresh;
    bool m_sending = false;
    bool m_row = false;
    QGridLayout *m_grid = nullptr;
    QWidget *m_icon = nullptr;
    QWidget *m_texts = nullptr;
    QWidget *m_buttonBox = nullptr;
    QAbstractButton *m_send = nullptr;
    ProgressSpinner *m_spinner = nullptr;
};
