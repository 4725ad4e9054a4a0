#pragma once
// The signed-out face of the account page: the sign-in form with the QR panel beside or below it,
// the sign-up form, the password-reset dialog and the support link. The forms hold no sign-in
// logic: they call back into the account page.
#include "features/account/qr_login_panel.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QAbstractButton;
class ProgressSpinner;

// The four texts the forms edit; owned by the account page so that they survive a mode switch.
struct AuthTexts {
    QString loginEmail;
    QString loginPassword;
    QString signupEmail;
    QString signupPassword;
};

struct AuthCardCallbacks {
    std::function<void()> onSubmit;
    std::function<void()> onGoogle;
    std::function<void()> onToggleMode;
    std::function<void()> onForgotPassword;
    std::function<void()> onAuthenticated;   // the QR panel signed in
};

// Hides the text of a password field as bullets, standing from the field's right edge whatever the
// page's direction and the text's own: every password field of the account pages reads the same.
void obscurePasswordText(QLineEdit *field);

// From this width of the card on, the QR panel stands at the left of the sign-in form.
inline constexpr int kAuthCardRowWidth = 760;
inline constexpr int kQrPanelWidth = 330;

class AuthCard : public QWidget {
    Q_OBJECT
public:
    AuthCard(bool isSignup, std::shared_ptr<AuthTexts> texts, AuthCardCallbacks callbacks, QrLoginTimings qrTimings = {},
             QWidget *parent = nullptr);
    bool isSignup() const { return m_isSignup; }

private:
    bool m_isSignup;
};

class LoginAuthCard : public QWidget {
    Q_OBJECT
public:
    LoginAuthCard(std::shared_ptr<AuthTexts> texts, AuthCardCallbacks callbacks, QrLoginTimings qrTimings,
                  QWidget *parent = nullptr);
    bool isRowLayout() const { return m_row; }
    QWidget *formPanel() const { return m_form; }
    QrLoginPanel *qrPanel() const { return m_qr; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool row);

    QWidget *m_form = nullptr;
    QWidget *m_qrFrame = nullptr;
    QrLoginPanel *m_qr = nullptr;
    QBoxLayout *m_layout = nullptr;
    bool m_row = false;
    bool m_arranged = false;
};

class SignupAuthCard : public QWidget {
    Q_OBJECT
public:
    SignupAuthCard(std::shared_ptr<AuthTexts> texts, AuthCardCallbacks callbacks, QWidget *parent = nullptr);
    bool acceptedTerms() const;
    void submit();

private:
    void openTerms();

    AuthCardCallbacks m_callbacks;
    QCheckBox *m_terms = nullptr;
};

// Asks the service to mail a reset link; closes with the service's message.
class ForgotPasswordDialog : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordDialog(const QString &initialEmail, QWidget *parent = nullptr);
    bool isSending() const { return m_sending; }
    std::optional<QString> error() const { return m_error; }
    void submit();

private:
    static QCoro::Task<> send(QPointer<ForgotPasswordDialog> self, QString email);
    void refresh();

    QLineEdit *m_email = nullptr;
    class QLabel *m_errorLabel = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_send = nullptr;
    ProgressSpinner *m_spinner = nullptr;
    bool m_sending = false;
    std::optional<QString> m_error;
};

// Opens the support link; a 4-second snack bar when it cannot be opened.
QCoro::Task<> openNeskSupport(QWidget *context);
