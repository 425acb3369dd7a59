/*
 * Fixed tables behind the toolbar: the button layout names its pictures by key, and the path
 * lookup accepts just the keys in the picture list, so a new picture must be added there as well.
 */
#include "main_window/ToolbarButtons.h"

QList<ToolbarButtons::Button> ToolbarButtons::all()
{
    // Default-built, so its key is empty, which is what isSeparator() tests.
    const Button separator;
    const auto button = [](const char *key, const char *toolTip, const char *imageKey) {
        return Button{QString::fromLatin1(key), QString::fromLatin1(toolTip),
                      QString::fromLatin1(imageKey)};
    };
    return {
        button("New", "New", "New"),
        button("Open", "Open", "Open"),
        button("Save", "Save", "Save"),
        separator,
        button("Print", "Print", "Print"),
        separator,
        button("Cut", "Cut", "Cut"),
        button("Copy", "Copy", "Copy"),
        button("Paste", "Paste", "Paste"),
        button("Delete", "Delete Selection", "Delete"),
        separator,
        button("Find", "Find", "Find"),
        separator,
        // No picture of its own: the question mark is the "Help" picture.
        button("About", "About Mirotype", "Help"),
    };
}

QStringList ToolbarButtons::imageKeys()
{
    return {QStringLiteral("New"),   QStringLiteral("Open"), QStringLiteral("Save"),
            QStringLiteral("Print"), QStringLiteral("Cut"),  QStringLiteral("Copy"),
            QStringLiteral("Paste"), QStringLiteral("Help"), QStringLiteral("Find"),
            QStringLiteral("Delete")};
}

QString ToolbarButtons::imagePath(const QString &imageKey)
{
    // Matched case-sensitively before lower-casing, so "help" gives the empty text, and so does
    // "About", a button key but no picture key.
    if (!imageKeys().contains(imageKey))
        return QString();
    return QStringLiteral(":/icons/%1.png").arg(imageKey.toLower());
}
