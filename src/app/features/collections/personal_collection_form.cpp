/*
 * Shows a form in an overlay and turns its outcome into an optional value. The starting values are
 * read from the record before any widget exists; the builder copies them, then puts the fields
 * into a scroll area and the two buttons beneath it, under one dialog widget. Submitting closes
 * the overlay with the data and cancelling closes it without, and the waiting coroutine returns
 * that result to its caller. Colours are set in theme callbacks rather than once at construction.
 */
#include "features/collections/personal_collection_form.h"

#include "core/theme.h"
#include "shared/app_theme.h"
#include "shared/controls.h"
#include "shared/icons.h"
#include "shared/layout.h"
#include "shared/overlays.h"
#include "shared/scroll_content.h"
#include "shared/text_direction.h"
#include "shared/toggle_switch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kFormWidth = 420;

// Puts the caption above a row of icon and field. The field needs no parent from the caller:
// adding the row to the holder's layout makes the holder the parent of both.
QWidget *labelledField(AppIcon icon, const QString &label, QWidget *field)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *caption = new QLabel(label);
    caption->setFont(Theme::font(Theme::TextStyle::LabelLarge, QFont::Bold));
    followThemeText(caption, &AppTheme::onSurfaceMuted);
    column->addWidget(caption);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *glyph = new IconView(icon, 20, AppTheme::plain().onSurfaceMuted);
    followTheme(glyph, [glyph](const AppTheme &theme) { glyph->setColor(theme.onSurfaceMuted); });
    // Aligned to the top, the icon stays beside the first line of a tall field such as the
    // description instead of drifting to its middle.
    row->addWidget(glyph, 0, Qt::AlignTop);
    row->addWidget(field, 1);
    column->addLayout(row);
    return holder;
}

// The title at the start and the switch at the end, with no room of its own around them; a click
// anywhere on the row flips the switch.
class SwitchRow : public QWidget {
public:
    // The title is also given to the switch as its accessible name, since the label beside it is a
    // separate widget.
    SwitchRow(const QString &title, bool on)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *label = new ElidedLabel(title);
        label->setTextFont(Theme::font(Theme::TextStyle::BodyLarge));
        followTheme(label, [label](const AppTheme &theme) { label->setColor(theme.bodyText); });
        row->addWidget(label, 1);
        m_switch = new ToggleSwitch;
        m_switch->setAccessibleName(title);
        m_switch->setChecked(on);
        row->addWidget(m_switch, 0, Qt::AlignVCenter);
        setCursor(Qt::PointingHandCursor);
    }
    ToggleSwitch *toggle() const { return m_switch; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must be inside the row, so pressing and then dragging off before letting go
        // changes nothing. The flip goes through click(), so the switch itself stays the one
        // holder of the state that the form reads.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_switch->click();
    }

private:
    ToggleSwitch *m_switch;
};

// A field of the form: the theme's text field where its table names one, else a faint white box;
// its text in the theme's body colour.
void styleField(QWidget *field)
{
    followTheme(field, [field](const AppTheme &theme) {
        // Without an inputs table the box is white at 6% opacity, with a 14% border and a radius
        // of 12.
        const QColor fill = theme.inputs ? theme.inputs->fill : Theme::white(0.06);
        const QColor border = theme.inputs ? theme.inputs->border : Theme::white(0.14);
        const qreal radius = theme.inputs ? theme.inputs->radius : 12;
        const QString sheet = QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                                             " padding: 8px;")
                                  .arg(cssColor(fill), cssColor(theme.bodyText), cssColor(border))
                                  .arg(radius);
        // Qt restyles a widget on each setStyleSheet call, even with equal text, so an unchanged
        // sheet is not set again.
        if (sheet != field->styleSheet())
            field->setStyleSheet(sheet);
    });
}

} // namespace

// The record is taken by value because the coroutine outlives the call expression that may have
// created it. Its presence also picks the heading and the label of the submit button.
QCoro::Task<std::optional<PersonalCollectionFormData>> showPersonalCollectionForm(QWidget *context,
                                                                                  std::optional<Resource> initial)
{
    const bool editing = initial.has_value();
    const QString title = editing ? initial->title() : QString();
    const QString description = editing ? initial->plot() : QString();
    // The type is tested before get<bool>(), which would throw on a null or a number. A missing
    // flag, or one sent as 1, leaves the switch off, as does a new collection.
    const bool isPublic = editing && initial->json().is_object() && initial->json().contains("is_public") &&
                          initial->json()["is_public"].is_boolean() && initial->json()["is_public"].get<bool>();
    auto builder = [editing, title, description, isPublic](QWidget *parent) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *titleField = new QLineEdit(title);
        titleField->setObjectName(QStringLiteral("collection-form-title"));
        styleField(titleField);
        followTextDirection(titleField);
        auto *descriptionField = new QPlainTextEdit(description);
        descriptionField->setObjectName(QStringLiteral("collection-form-description"));
        styleField(descriptionField);
        followTextDirection(descriptionField);
        // Tab leaves the field for the next control; by default it would insert a tab character
        // here.
        descriptionField->setTabChangesFocus(true);
        // The field is kept between two and four text lines, plus 24 pixels for the space around
        // them: with a line spacing of 20 that is 64 to 104 pixels.
        const int line = descriptionField->fontMetrics().lineSpacing();
        descriptionField->setMinimumHeight(2 * line + 24);
        descriptionField->setMaximumHeight(4 * line + 24);
        auto *publicRow = new SwitchRow(QStringLiteral("نمایش عمومی"), isPublic);
        publicRow->setObjectName(QStringLiteral("collection-form-public-row"));
        ToggleSwitch *publicSwitch = publicRow->toggle();
        publicSwitch->setObjectName(QStringLiteral("collection-form-public"));
        column->addWidget(labelledField(AppIcon::Folder, QStringLiteral("عنوان کالکشن"), titleField));
        column->addSpacing(12);
        column->addWidget(labelledField(AppIcon::Notes, QStringLiteral("توضیح کوتاه"), descriptionField));
        column->addSpacing(8);
        column->addWidget(publicRow);
        // The keyboard action of the title moves on and submits nothing.
        QObject::connect(titleField, &QLineEdit::returnPressed, descriptionField, [descriptionField] {
            descriptionField->setFocus(Qt::TabFocusReason);
        });

        auto *dialog = new QWidget(parent);
        dialog->setObjectName(QStringLiteral("personal-collection-form"));
        auto *outer = new QVBoxLayout(dialog);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(16);
        auto *heading = new QLabel(editing ? QStringLiteral("ویرایش کالکشن") : QStringLiteral("کالکشن جدید"));
        heading->setObjectName(QStringLiteral("collection-form-heading"));
        heading->setFont(Theme::font(Theme::TextStyle::TitleLarge, QFont::Bold));
        followThemeText(heading, &AppTheme::bodyText);
        outer->addWidget(heading);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        setSeeThroughContent(scroll, content);
        scroll->setFixedWidth(kFormWidth);
        // Measured once the content holds its fields, as the size hint depends on them. Content
        // 300 pixels high gives a range of 160 to 304, so a low window scrolls the fields while
        // the heading and buttons stay outside the scroll area. Content 120 pixels high gives 120
        // to 124.
        scroll->setMinimumHeight(std::min(content->sizeHint().height(), 160));
        scroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        scroll->setMaximumHeight(content->sizeHint().height() + 4);
        outer->addWidget(scroll);
        auto *actions = new QHBoxLayout;
        actions->addStretch();
        auto *cancel = new AccentButton(QStringLiteral("انصراف"), std::nullopt, AccentButton::Kind::Text);
        cancel->setObjectName(QStringLiteral("collection-form-cancel"));
        auto *submit = new AccentButton(editing ? QStringLiteral("ذخیره") : QStringLiteral("ساخت"), std::nullopt,
                                        AccentButton::Kind::Filled);
        submit->setObjectName(QStringLiteral("collection-form-submit"));
        actions->addWidget(cancel);
        actions->addWidget(submit);
        outer->addLayout(actions);
        // Closing without a value is what makes the awaited result empty, which callers read as
        // cancelled.
        QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { closeOverlay(dialog); });
        // The lambda copies the raw field pointers. With the dialog as the connection's context,
        // Qt drops the handler when the dialog is destroyed, and the fields go with it.
        QObject::connect(submit, &QAbstractButton::clicked, dialog, [=] {
            // Trimming comes before the test, so a title of spaces alone counts as empty, and "
            // Noir " is returned as "Noir".
            const QString entered = titleField->text().trimmed();
            // An empty title blocks submission without a word.
            if (entered.isEmpty())
                return;
            closeOverlay(dialog, PersonalCollectionFormData{entered, descriptionField->toPlainText().trimmed(),
                                                            publicSwitch->isChecked()});
        });
        return dialog;
    };
    co_return co_await showAppDialog<PersonalCollectionFormData>(context, std::move(builder));
}
