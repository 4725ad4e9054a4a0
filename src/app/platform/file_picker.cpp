/*
 * Asks the user for one existing file and answers through a coroutine that is suspended while the
 * dialog is open. A dialog installed by tests is asked first; otherwise a window-modal one is made
 * for the call and deletes itself on closing.
 */
#include "platform/file_picker.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace {

FilePicker::Dialog &testDialog()
{
    static FilePicker::Dialog dialog;
    return dialog;
}

QCoro::Task<std::optional<QString>> openPlatformDialog(QWidget *parent, QString title)
{
    // A file dialog is a widget and needs a QApplication; the failure reaches the caller at its
    // co_await.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw FilePickerUnavailable();
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    // Shared with the slot, so the answer does not depend on the dialog's own lifetime.
    auto chosen = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &file) { *chosen = file; });
    // open() shows it without a nested event loop; the answer comes with finished().
    dialog->open();
    if (!dialog->isVisible()) {
        delete dialog.data();
        throw FilePickerUnavailable();
    }
    co_await qCoro(dialog.data(), &QDialog::finished);
    // Cancelling leaves this unset. Trimming serves only the test for blankness: the path is
    // returned with its spaces.
    if (!*chosen || (*chosen)->trimmed().isEmpty())
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace

namespace FilePicker {

QCoro::Task<std::optional<QString>> pickOneFile(QWidget *parent, QString title)
{
    if (testDialog())
        co_return co_await testDialog()(parent, std::move(title));
    co_return co_await openPlatformDialog(parent, std::move(title));
}

void setDialogForTests(Dialog dialog)
{
    testDialog() = std::move(dialog);
}

} // namespace FilePicker
