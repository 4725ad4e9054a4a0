#pragma once
// The platform's dialog for opening one file, answered as a task (never a nested event loop).
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

// The dialog cannot be shown here, or the platform offers no such dialog.
class FilePickerUnavailable : public std::runtime_error {
public:
    FilePickerUnavailable() : std::runtime_error("no file dialog on this platform") {}
};

namespace FilePicker {
// The chosen file's full path; none when the dialog was cancelled. `parent` places the dialog (may be
// null). Fails with FilePickerUnavailable.
QCoro::Task<std::optional<QString>> pickOneFile(QWidget *parent, QString title);

// Tests put their own dialog in place of the platform's; null restores the platform's.
using Dialog = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent, QString title)>;
void setDialogForTests(Dialog dialog);
} // namespace FilePicker
