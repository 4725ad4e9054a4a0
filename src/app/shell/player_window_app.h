#pragma once
// The whole of a process started as a stand-alone player window: a black page until the window is
// ready, then the window frame around the player page. The player closes the window itself.
#include "features/playback/player_source.h"

#include <QCoroTask>
#include <QWidget>

struct WindowOptions;

class CorvanePlayerWindowApp : public QWidget {
    Q_OBJECT
public:
    explicit CorvanePlayerWindowApp(PlayerSource source, QWidget *parent = nullptr);

    bool isWindowReady() const { return m_windowReady; }
    QWidget *playerPage() const { return m_player; }
    static WindowOptions windowOptions();

Q_SIGNALS:
    void windowReady();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> start();
    void showPlayer();

    PlayerSource m_source;
    bool m_windowReady = false;
    QWidget *m_content = nullptr;
    QWidget *m_player = nullptr;
};
