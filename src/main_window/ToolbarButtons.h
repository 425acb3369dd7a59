// The toolbar's fourteen positions, left to right: each command button's key (the
// text the click handler tests), tooltip and picture, or a separator.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class ToolbarButtons
{
public:
    struct Button
    {
        QString key;      // empty for a separator
        QString toolTip;  // empty for a separator
        QString imageKey; // the picture's key; empty for a separator
        bool isSeparator() const { return key.isEmpty(); }
    };

    static QList<Button> all();

    // The keys of the ten pictures, in the image list's order.
    static QStringList imageKeys();

    // The resource path of a picture by its key ("Help" gives ":/icons/help.png"), or
    // the empty text for a key that has no picture.
    static QString imagePath(const QString &imageKey);
};
