#include "documents/CommonDialog.h"
#include "support/ScriptedPrompts.h"

#include <QtTest>

class tst_CommonDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileDialogs_data();
    void fileDialogs();
    void colour_data();
    void colour();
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
    QCOMPARE(prompts.asked().size(), 1);
}

void tst_CommonDialog::colour_data()
{
    QTest::addColumn<bool>("cancelError");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<bool>("expectedResult");
    QTest::newRow("chosen") << true << true << true;
    QTest::newRow("cancelled, CancelError") << true << false << false;
    QTest::newRow("cancelled") << false << false << true;
}

void tst_CommonDialog::colour()
{
    QFETCH(bool, cancelError);
    QFETCH(bool, chosen);
    QFETCH(bool, expectedResult);

    const QColor initial(10, 20, 30);
    const QColor picked(200, 100, 50);
    ScriptedPrompts prompts;
    prompts.answerColor(chosen ? std::optional<QColor>(picked) : std::nullopt);
    CommonDialog dialog(prompts);
    dialog.CancelError = cancelError;
    dialog.Color = initial;

    QCOMPARE(dialog.ShowColor(), expectedResult);
    QCOMPARE(dialog.Color, chosen ? picked : initial);
    QCOMPARE(prompts.last(ScriptedPrompts::Kind::Color)->initialColor, initial);
    QCOMPARE(prompts.unexpected(), 0);
}

QTEST_MAIN(tst_CommonDialog)
#include "tst_commondialog.moc"
