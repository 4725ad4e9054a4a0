#pragma once
// The application's line icons, drawn with paths on a 24-unit grid so they stay sharp at any size
// and take any colour.
#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

class QPainter;

enum class AppIcon {
    Search,
    Notifications,
    Person,
    ExpandMore,
    ChevronStart,   // points to where reading starts: right in a right-to-left layout
    ChevronEnd,
    ArrowBack,      // points back: right in a right-to-left layout
    Sparkle,
    CloudOff,
    Refresh,
    Movie,
    Login,
    Close,
    Play,
    ClosedCaption,
    Mic,
    OpenInNew,   // a box with an arrow out of its top right corner
    Visibility,      // an open eye
    VisibilityOff,   // a crossed-out eye
    PhoneLock,       // a phone with a padlock on its screen
    QrCode,
    SupportAgent,    // a head with a headset
    Email,
    Clock,
    Downloading,
    Download,
    PauseCircle,
    PlayCircle,
    StopCircle,
    CheckCircle,
    Comment,         // a speech bubble with lines of text
    Send,
    Reply,
    FormatQuote,
    ThumbUp,
    ThumbDown,
    Star,
    MoodVeryBad,     // faces from very dissatisfied to satisfied
    MoodBad,
    MoodNeutral,
    MoodGood,
    MoreHoriz,       // three dots in a row
    PersonAdd,
    ErrorOutline,
    CancelOutline,
    Folder,
    Delete,
    Settings,
    Pause,
    ClearAll,
    Tune,
    Calendar,
    ArrowUp,
    ArrowDown,
    NotificationsActive,   // the bell ringing, with strokes at its sides
    BookmarkBorder,
    BookmarkFilled,
    PlaylistAdd,           // three lines and a plus
    Share,            // three linked dots
    CopyAll,          // two stacked sheets
    VideoFile,        // a sheet with a play mark
    CardOff,          // a payment card struck through
    Gift,
    OfflineDownload,  // a download arrow in a ring
    DownloadDone,   // a tray with a tick
    Broadcast,      // a dot with waves on both sides
    // The experiences' own.
    AutoAwesome,    // three sparkles
    AutoFixHigh,    // a wand with sparkles
    AcUnit,         // a snowflake
    BatteryChargingFull,
    BlurCircular,   // dots in rings
    BlurOn,         // a grid of dots
    CloseFullscreen,
    Diamond,
    Hexagon,
    HistoryEdu,     // a quill over a sheet
    KeyboardReturn,
    LocalFireDepartment,   // a flame
    Logout,
    SensorDoor,
    Toys,           // a windmill toy
    WarningAmber,   // a warning triangle
    Waves,
    Window,         // a four-paned window
    WorkspacePremium,   // a rosette
};

// Draws `icon` into `box`; `rightToLeft` mirrors the icons that follow the reading direction.
void paintIcon(QPainter &painter, AppIcon icon, const QRectF &box, const QColor &color, bool rightToLeft = true);
QIcon makeIcon(AppIcon icon, const QColor &color, int size = 24, bool rightToLeft = true);

// A still icon of a fixed size.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(AppIcon icon, int size, const QColor &color, QWidget *parent = nullptr);
    AppIcon icon() const { return m_icon; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void setIcon(AppIcon icon);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon m_icon;
    int m_size;
    QColor m_color;
};
