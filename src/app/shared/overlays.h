#pragma once
// Overlays above the pages of a window: snack bars, modal bottom sheets, dialogs and tooltips. Each
// answers with a task; none runs an event loop of its own.
#include "core/async.h"
#include "shared/navigation.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

// Durations of the overlays, in one place so tests can shorten them.
struct OverlayTimings {
    std::chrono::milliseconds snackBarDisplay{4000};
    std::chrono::milliseconds fade{180};
    std::chrono::milliseconds sheetSlide{240};
    std::chrono::milliseconds tooltipDisplay{4000};
};
OverlayTimings &overlayTimings();

enum class SnackBarClosedReason { Timeout, Action, Hidden };

struct SnackBarOptions {
    QString actionLabel;                  // a button on the bar when given with onAction
    std::function<void()> onAction;
    std::optional<std::chrono::milliseconds> duration;   // overlayTimings().snackBarDisplay when unset
};

// Shows `message` (plain text) at the bottom of the window holding `context`, after the bars shown
// before it; completes when the bar has gone, with why.
QCoro::Task<SnackBarClosedReason> showSnackBar(QWidget *context, const QString &message, SnackBarOptions options = {});
// Takes the bar on show away at once (the queued ones follow).
void hideCurrentSnackBar(QWidget *context);

namespace detail {
using OverlayBuilder = std::function<QWidget *(QWidget *parent)>;
enum class ModalKind { BottomSheet, Dialog };
std::shared_ptr<RouteCompletion> openModal(QWidget *context, ModalKind kind, OverlayBuilder builder, bool dismissible);
bool closeModal(QWidget *inside, std::any value);

// A modal overlay of another shape on the same layer (the draggable sheet): closeOverlay and
// isModalOverlayOpen treat it like the sheets and dialogs here.
class ModalSurface {
public:
    virtual ~ModalSurface() = default;
    virtual bool isOpen() const = 0;
    virtual void close(std::any value) = 0;
};
// The layer over the window holding `context` that modal overlays are children of.
QWidget *modalLayer(QWidget *context);
} // namespace detail

// A sheet rising from the bottom of the window over a dimmed page; a click on the dimmed part or
// Escape closes it with nothing (unless not dismissible). Content closes it with closeOverlay.
// The content is the sheet's one panel, its drag handle (SheetDragHandle) at its top: the sheet
// draws no panel of its own and is as wide as the content allows, at most 640 pixels.
template<typename T = std::monostate>
QCoro::Task<std::optional<T>> showModalBottomSheet(QWidget *context, detail::OverlayBuilder builder, bool dismissible = true)
{
    return detail::awaitRoute<T>(detail::openModal(context, detail::ModalKind::BottomSheet, std::move(builder), dismissible));
}

// A dialog centred over a dimmed window.
template<typename T = std::monostate>
QCoro::Task<std::optional<T>> showAppDialog(QWidget *context, detail::OverlayBuilder builder, bool dismissible = true)
{
    return detail::awaitRoute<T>(detail::openModal(context, detail::ModalKind::Dialog, std::move(builder), dismissible));
}

// A dialog with a title, a message and two buttons; true only when the confirming one was pressed.
QCoro::Task<bool> showConfirmDialog(QWidget *context, const QString &title, const QString &message,
                                    const QString &confirmLabel, const QString &cancelLabel);

// Closes the sheet or dialog that holds `inside`; answers false when there is none.
template<typename T>
bool closeOverlay(QWidget *inside, T value)
{
    return detail::closeModal(inside, std::any(std::move(value)));
}
inline bool closeOverlay(QWidget *inside)
{
    return detail::closeModal(inside, {});
}

// The short bar at the top of a bottom sheet's panel that says the sheet can be pulled.
class SheetDragHandle : public QWidget {
    Q_OBJECT
public:
    explicit SheetDragHandle(QWidget *parent = nullptr);
    // The bar itself, centred in the widget.
    QRectF bar() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Whether a sheet or dialog is open over the window holding `context` (one closing counts as gone).
bool isModalOverlayOpen(const QWidget *context);

// Hovering `widget` until the platform's tooltip delay shows `text` (plain text) in the application's tooltip bubble.
void setAppTooltip(QWidget *widget, const QString &text);
// Shows the bubble under `anchor` now; completes when it has gone again.
QCoro::Task<> showTooltip(QWidget *anchor, const QString &text);
