// The platform's one-file dialog answered as a task: shown without a nested event loop.
#include "platform/file_picker.h"
#include "test_main.h"
#include "wait.h"

#include <QFileDialog>
#include <QTemporaryDir>

using testsupport::waitTask;
using testsupport::waitUntil;

// Drives the real QFileDialog behind FilePicker::pickOneFile from the ordinary event loop, once
// accepted and once cancelled, then checks that a test can put its own dialog in place. The dialog
// is found as a child of the parent widget.
class FilePickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersWhatTheDialogGives_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("a file chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void answersWhatTheDialogGives()
    {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("زیرنویس.srt"));
        // The file has to exist, because the dialog's ExistingFile mode does not accept a missing
        // one.
        QFile(path).open(QIODevice::WriteOnly);
        QWidget parent;
        parent.show();
        // The outer optional says whether the task has finished, the inner one what it gave.
        // Cancelling therefore sets the outer and leaves the inner empty.
        std::optional<std::optional<QString>> answer;
        auto pick = [](QWidget *parent, std::optional<std::optional<QString>> *answer) -> QCoro::Task<> {
            *answer = co_await FilePicker::pickOneFile(parent, QStringLiteral("انتخاب"));
        };
        pick(&parent, &answer);
        // The call came back at once: the dialog waits in the ordinary event loop.
        QVERIFY(!answer);
        QFileDialog *dialog = parent.findChild<QFileDialog *>();
        QVERIFY(dialog);
        QVERIFY(waitUntil([&] { return dialog->isVisible(); }));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        if (accept) {
            dialog->setDirectory(dir.path());
            dialog->selectFile(path);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            dialog->reject();
        }
        QVERIFY(waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(*answer, accept ? std::optional<QString>(path) : std::nullopt);
    }

    void testsPutTheirOwnDialog()
    {
        FilePicker::setDialogForTests([](QWidget *, QString title) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("/picked/") + title;
        });
        QCOMPARE(waitTask(FilePicker::pickOneFile(nullptr, QStringLiteral("a.srt"))), std::optional<QString>("/picked/a.srt"));
        // The replacement is set through a static call and belongs to no object, so it is taken
        // away again for later tests.
        FilePicker::setDialogForTests({});
    }
};

APP_TEST_MAIN(FilePickerTest)
#include "tst_file_picker.moc"
