// The main window as assistive technology sees it: every toolbar button named by its
// tooltip, the status bar's panels exposing their texts as descriptions (the line
// indicator following the caret), and the text box reachable from the window with its
// text interface.
#include "controls/TextBox.h"
#include "controls/TextBoxAccessible.h"
#include "main_window/frmMain.h"
#include "main_window/ToolbarButtons.h"
#include "platform/SettingsStore.h"
#include "support/ScriptedPrompts.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <memory>

namespace {

// The first interface under root (root included) that match accepts, depth first.
QAccessibleInterface *findInterface(QAccessibleInterface *root,
                                    const std::function<bool(QAccessibleInterface *)> &match)
{
    if (!root)
        return nullptr;
    if (match(root))
        return root;
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface *found = findInterface(root->child(i), match))
            return found;
    }
    return nullptr;
}

} // namespace

class tst_WindowAccessible : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void toolbarButtonsAreNamedByTheirTooltips();
    void statusBarPanelsExposeTheirTexts();
    void textBoxIsReachableFromTheWindow();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    ScriptedPrompts m_prompts;
    std::unique_ptr<frmMain> m_window;
};

void tst_WindowAccessible::initTestCase()
{
    TextBoxAccessible::installFactory(); // as main() does
}

void tst_WindowAccessible::init()
{
    QVERIFY(m_dir.isValid());
    m_store = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.ini")));
    m_prompts.clear();
    m_window = std::make_unique<frmMain>(m_prompts, *m_store);
    m_window->Initialize(QString());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_WindowAccessible::cleanup()
{
    m_window.reset();
    QCOMPARE(m_prompts.unexpected(), 0);
}

void tst_WindowAccessible::toolbarButtonsAreNamedByTheirTooltips()
{
    QAccessibleInterface *toolbar = QAccessible::queryAccessibleInterface(m_window->tbToolBar);
    QVERIFY(toolbar);
    int buttons = 0;
    for (const ToolbarButtons::Button &expected : ToolbarButtons::all()) {
        if (expected.isSeparator())
            continue;
        QAction *action = nullptr;
        for (QAction *candidate : m_window->tbToolBar->actions()) {
            if (candidate->data().toString() == expected.key)
                action = candidate;
        }
        QVERIFY2(action, qPrintable(expected.key));
        QWidget *button = m_window->tbToolBar->widgetForAction(action);
        QVERIFY2(button, qPrintable(expected.key));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        QVERIFY2(iface, qPrintable(expected.key));
        QCOMPARE(iface->text(QAccessible::Name), expected.toolTip);
        QCOMPARE(iface->role(), QAccessible::Button);
        // Reachable from the toolbar, as a client walking the tree finds it.
        QVERIFY2(toolbar->indexOfChild(iface) >= 0, qPrintable(expected.key));
        ++buttons;
    }
    QCOMPARE(buttons, 10);
    // Where the key and the tooltip differ, the tooltip is the name.
    const QStringList names = [&] {
        QStringList list;
        for (int i = 0; i < toolbar->childCount(); ++i)
            list.append(toolbar->child(i)->text(QAccessible::Name));
        return list;
    }();
    QVERIFY2(names.contains(QStringLiteral("Delete Selection")), qPrintable(names.join(u',')));
    QVERIFY2(names.contains(QStringLiteral("About Mirotype")), qPrintable(names.join(u',')));
}

void tst_WindowAccessible::statusBarPanelsExposeTheirTexts()
{
    QAccessibleInterface *line = QAccessible::queryAccessibleInterface(m_window->sbPanel3);
    QAccessibleInterface *date = QAccessible::queryAccessibleInterface(m_window->sbPanel2);
    QVERIFY(line);
    QVERIFY(date);
    // Named by their roles, the texts are their descriptions.
    QCOMPARE(line->text(QAccessible::Name), QStringLiteral("Line"));
    QCOMPARE(line->text(QAccessible::Description), QStringLiteral("Line 0"));
    QVERIFY(!date->text(QAccessible::Description).isEmpty());
    QCOMPARE(date->text(QAccessible::Description), m_window->sbPanel2->text());

    // Typing moves the indicator, and the panel's accessible text follows.
    TextBox *box = m_window->Text1;
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("one"));
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, QStringLiteral("three"));
    QCOMPARE(m_window->sbPanel3->text(), QStringLiteral("Line 2"));
    QCOMPARE(line->text(QAccessible::Description), QStringLiteral("Line 2"));

    // The panels are found under the window, as a client walking the tree finds them.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
    QVERIFY(findInterface(window, [](QAccessibleInterface *iface) {
        return iface->text(QAccessible::Name) == QLatin1String("Line") &&
               iface->text(QAccessible::Description) == QLatin1String("Line 2");
    }));
}

void tst_WindowAccessible::textBoxIsReachableFromTheWindow()
{
    m_window->Text1->setText("first\r\nsecond");
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
    QAccessibleInterface *text = findInterface(window, [](QAccessibleInterface *iface) {
        return iface->role() == QAccessible::EditableText && iface->textInterface();
    });
    QVERIFY(text);
    QCOMPARE(text->object(), m_window->Text1);
    QVERIFY(text->editableTextInterface());
    QCOMPARE(text->textInterface()->characterCount(), 13);
    QCOMPARE(text->textInterface()->text(0, 13), QStringLiteral("first\r\nsecond"));
    QCOMPARE(text->parent()->object(), m_window.get());
}

QTEST_MAIN(tst_WindowAccessible)
#include "tst_windowaccessible.moc"
