/*
 * Runs CommonDialog's open and save calls against scripted prompts instead of real dialogs, and
 * checks the result, the file name left behind and what was asked. Each row sets the scripted
 * answer and CancelError; an empty answer stands for a cancel.
 */
#include "documents/CommonDialog.h"
#include "support/ScriptedPrompts.h"

#include <QtTest>

class tst_CommonDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileDialogs_data();
    void fileDialogs();
};

void tst_CommonDialog::fileDialogs_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("cancelError");
    QTest::addColumn<QString>("answer"); // empty: the user cancels
    QTest::addColumn<bool>("expectedResult");
    QTest::addColumn<QString>("fileName");
#ifdef Q_OS_WIN
    const QString chosen = QStringLiteral("C:\\dir\\a.txt");
#else
    const QString chosen = QStringLiteral("C:/dir/a.txt");
#endif
    for (bool save : {false, true}) {
        const char *kind = save ? "save" : "open";
        // Qt's dialogs answer with '/'; FileName has the platform's separators.
        QTest::addRow("%s, chosen", kind) << save << false << "C:/dir/a.txt" << true << chosen;
        QTest::addRow("%s, chosen, CancelError", kind)
            << save << true << "C:/dir/a.txt" << true << chosen;
        // Without CancelError a cancel still returns true, so only the empty FileName tells it
        // from a choice.
        QTest::addRow("%s, cancelled", kind) << save << false << QString() << true << QString();
        QTest::addRow("%s, cancelled, CancelError", kind)
            << save << true << QString() << false << QString();
    }
}

void tst_CommonDialog::fileDialogs()
{
    QFETCH(bool, save);
    QFETCH(bool, cancelError);
    QFETCH(QString, answer);
    QFETCH(bool, expectedResult);
    QFETCH(QString, fileName);

    ScriptedPrompts prompts;
    prompts.answerFileName(answer);
    CommonDialog dialog(prompts);
    // A name from an earlier use, so that a cancel which left FileName alone would be noticed.
    dialog.FileName = QStringLiteral("/left/over/from/before.txt");
    dialog.DialogTitle = save ? QStringLiteral("Save As...") : QStringLiteral("Open");
    dialog.Filter = QStringLiteral("ASCII Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    dialog.CancelError = cancelError;

    const bool result = save ? dialog.ShowSave() : dialog.ShowOpen();
    QCOMPARE(result, expectedResult);
    QCOMPARE(dialog.FileName, fileName); // empty after a cancel, whatever it held
    const auto kind = save ? ScriptedPrompts::Kind::SaveFile : ScriptedPrompts::Kind::OpenFile;
    QCOMPARE(prompts.count(kind), 1);
    QCOMPARE(prompts.last(kind)->title, dialog.DialogTitle);
    QCOMPARE(prompts.last(kind)->text, dialog.Filter);
    // The count above covers one kind of prompt; this one rules out an extra prompt of another
    // kind, such as a message.
    QCOMPARE(prompts.asked().size(), 1);
}

QTEST_MAIN(tst_CommonDialog)
#include "tst_commondialog.moc"
