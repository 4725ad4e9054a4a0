#pragma once
// Shown instead of the shell when the service announces a newer build: it cannot be left, offers the
// download of the new build and a retry of the whole start-up.
#include "shell/startup_work.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

// The notes of the screen: current and latest build, then the release notes when there are any.
QString requiredUpdateVersionText(const AppVersionCheckResult &result);

class RequiredUpdateScreen : public QWidget {
    Q_OBJECT
public:
    RequiredUpdateScreen(AppVersionCheckResult result, std::function<void()> onRetry, QWidget *parent = nullptr);

    const AppVersionCheckResult &result() const { return m_result; }
    QAbstractButton *downloadButton() const { return m_download; }
    QAbstractButton *retryButton() const { return m_retry; }
    QLabel *notesLabel() const { return m_notes; }

    // What the download button does; completes once the link is opened, copied or reported missing.
    QCoro::Task<> openDownload();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    AppVersionCheckResult m_result;
    std::function<void()> m_onRetry;
    QAbstractButton *m_download = nullptr;
    QAbstractButton *m_retry = nullptr;
    QLabel *m_notes = nullptr;
};
