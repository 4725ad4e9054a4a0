#pragma once
// A modal bottom sheet whose body is dragged between two heights, on the same layer as the sheets
// and dialogs of overlays.h. Its one scrolling list drives the drag: pulled down at the list's top
// the sheet shrinks, pushed up below full size it grows before the list scrolls. The barrier (once
// the sheet has slid in), Escape or a drag below the lowest size dismiss it with nothing; content
// closes it with closeOverlay.
#include "shared/overlays.h"

#include <QWidget>

#include <functional>
#include <memory>

struct AppTheme;
class QScrollArea;
class QVariantAnimation;

// Fractions of the height available to the sheet.
struct DraggableSheetExtents {
    double initial = 0.5;
    double minimum = 0.25;
    double maximum = 1.0;
};

class DraggableSheet : public QWidget, public detail::ModalSurface {
    Q_OBJECT
public:
    // Builds the body around the list: it is handed the sheet, puts its content into scrollArea()
    // and answers the body holding that area (nothing: the area itself is the body).
    using Builder = std::function<QWidget *(DraggableSheet *sheet)>;

    // `theme`: the theme of the page it opens from, which its content wears.
    DraggableSheet(QWidget *layer, const AppTheme &theme, DraggableSheetExtents extents, const Builder &builder);
    ~DraggableSheet() override;

    std::shared_ptr<detail::RouteCompletion> completion() const { return m_completion; }
    bool isOpen() const override;
    void close(std::any value) override;

    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *panel() const { return m_panel; }
    const DraggableSheetExtents &extents() const { return m_extents; }
    double extent() const { return m_extent; }
    // Sets the size at once, kept within the two extents.
    void setExtent(double extent);
    // The pointer moved by `dy` pixels (down is positive) while held on the list: the sheet takes
    // what the list does not. Below the lowest size only while the pointer is held.
    void dragBy(double dy);
    // The pointer let go: below the lowest size the sheet is dismissed.
    void endDrag();
    // The height the extents are fractions of.
    int availableHeight() const;

Q_SIGNALS:
    void extentChanged(double extent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void applyExtent(double extent);

    DraggableSheetExtents m_extents;
    double m_extent;
    std::shared_ptr<detail::RouteCompletion> m_completion;
    QPointer<QWidget> m_returnFocus;
    QWidget *m_panel;
    QScrollArea *m_scroll;
    QVariantAnimation *m_appear;
    bool m_pressed = false;
    bool m_dragged = false;
    QPointF m_lastPointer;
};

namespace detail {
std::shared_ptr<RouteCompletion> openDraggableSheet(QWidget *context, DraggableSheetExtents extents,
                                                    DraggableSheet::Builder builder);
}

// Answers the value the content closed the sheet with, or nothing when it was dismissed.
template<typename T = std::monostate>
QCoro::Task<std::optional<T>> showDraggableBottomSheet(QWidget *context, DraggableSheetExtents extents,
                                                       DraggableSheet::Builder builder)
{
    return detail::awaitRoute<T>(detail::openDraggableSheet(context, extents, std::move(builder)));
}
