// A window whose modified document belongs to an earlier, saved file, so that every load
// or save under test has a text and a file that it could wrongly lose or change; and the
// routes by which a file reaches the window.
#pragma once

#include "controls/TextBox.h"
#include "main_window/frmMain.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDrops.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QMetaType>
#include <QMimeData>
#include <QString>
#include <QTemporaryDir>

#include <memory>

enum class Load
{
    OpenFile,
    FileOpen,
    Fallback,
    CommandLine,
    LastFileClick,
    Drop // a file dropped on the text box
};
Q_DECLARE_METATYPE(Load)

struct EditedWindow
{
    static inline const QByteArray kEarlierBytes = "earlier\r\n";
    static inline const QByteArray kEdited = "edited, unsaved";

    QTemporaryDir dir;
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window{prompts, settings.store()};
    // Paths in native form, as the program's dialogs and command line give them.
    QString earlier = QDir::toNativeSeparators(dir.filePath(QStringLiteral("earlier.txt")));

    EditedWindow()
    {
        TestFiles::writeBytes(earlier, kEarlierBytes);
        window.OpenFile(earlier);
        window.Text1->setText(kEdited);
        prompts.clear();
    }

    // A file of these bytes in the fixture's folder.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir::toNativeSeparators(dir.filePath(name));
        TestFiles::writeBytes(path, bytes);
        return path;
    }

    void load(Load how, const QString &path)
    {
        switch (how) {
        case Load::OpenFile:
            window.OpenFile(path);
            break;
        case Load::FileOpen:
            prompts.answerFileName(path);
            window.mnuFileOpen_Click();
            break;
        case Load::Fallback:
            window.TryNormalOpen(path);
            break;
        case Load::CommandLine:
            window.Initialize(path);
            break;
        case Load::Drop: {
            const std::unique_ptr<QMimeData> mime(TestDrops::filesData({path}));
            TestDrops::drop(window.Text1->viewport(), QPoint(5, 5), *mime);
            break;
        }
        case Load::LastFileClick:
            settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"), path);
            window.LastFile_Click();
            break;
        }
    }
};
