// ForeignSelection on X11, through a connection of its own: Qt's connection hands every
// event to Qt's own reader, so the replies of the selection's owner could not be waited
// for there. The transfer follows the ICCCM: a conversion into a property of a window
// of ours, and for a large text the INCR protocol, a property's worth at a time.
#include "platform/ForeignSelection.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <poll.h>

namespace ForeignSelection {

namespace {

// As long as Qt waits for an owner's answer.
constexpr int kAnswerMs = 5000;
// Read a property a few MiB at a time, in units of 32 bits.
constexpr uint32_t kPropertyLongs = 1024 * 1024;

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

xcb_window_t owner(xcb_connection_t *connection, xcb_atom_t selection)
{
    const Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

class Transfer
{
public:
    Transfer(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
        : m_connection(connection), m_window(window), m_property(property)
    {}

    // The owner's answer to a conversion of selection to target: false when it refused
    // or did not answer in time.
    bool convert(xcb_atom_t selection, xcb_atom_t target)
    {
        xcb_convert_selection(m_connection, m_window, selection, target, m_property,
                              XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        const Reply<xcb_generic_event_t> event = next([&](const xcb_generic_event_t *e) {
            if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(e);
            return notify->requestor == m_window && notify->selection == selection;
        });
        return event &&
               reinterpret_cast<const xcb_selection_notify_event_t *>(event.get())->property ==
                   m_property;
    }

    // Hands the property's bytes to part (if any) a few MiB at a time and deletes it;
    // false when it could not be read.
    bool take(const PartSink &part, xcb_atom_t *type = nullptr, qint64 *length = nullptr)
    {
        for (uint32_t offset = 0;;) {
            const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY,
                                 offset, kPropertyLongs),
                nullptr));
            if (!reply)
                return false;
            if (type)
                *type = reply->type;
            const int bytes = xcb_get_property_value_length(reply.get());
            if (length)
                *length += bytes;
            if (part && bytes > 0)
                part(static_cast<const char *>(xcb_get_property_value(reply.get())), bytes);
            if (reply->bytes_after == 0)
                break;
            offset += uint32_t(bytes) / 4;
        }
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_flush(m_connection);
        return true;
    }

    // The type of the property, as the owner left it; XCB_NONE when there is none.
    xcb_atom_t type()
    {
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, m_window, m_property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                                   nullptr));
        return reply ? reply->type : xcb_atom_t(XCB_NONE);
    }

    // The INCR protocol: a property's worth at a time, each new value announced, until
    // an empty one. The first property (of type INCR) is already deleted.
    bool takeIncrements(const PartSink &part)
    {
        for (;;) {
            const Reply<xcb_generic_event_t> event = next([&](const xcb_generic_event_t *e) {
                if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(e);
                return notify->window == m_window && notify->atom == m_property &&
                       notify->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!event)
                return false;
            qint64 length = 0;
            if (!take(part, nullptr, &length))
                return false;
            if (length == 0)
                return true;
        }
    }

private:
    // The next event that wanted() takes, within the owner's time; null when none came.
    template <typename Wanted> Reply<xcb_generic_event_t> next(Wanted wanted)
    {
        const QDeadlineTimer deadline(kAnswerMs);
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                Reply<xcb_generic_event_t> held(event);
                if (wanted(event))
                    return held;
            }
            if (xcb_connection_has_error(m_connection) || deadline.hasExpired())
                return nullptr;
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, int(qMin<qint64>(deadline.remainingTime(), kAnswerMs)));
        }
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_window;
    xcb_atom_t m_property;
};

// Qt's own connection, to tell whether ours reaches the same display.
xcb_connection_t *qtConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

Outcome read(Which which, const EncodingSink &encoding, const PartSink &part)
{
    xcb_connection_t *qt = qtConnection();
    if (!qt)
        return Outcome::Unavailable;
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(
        xcb_connect(nullptr, &screenNumber));
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c))
        return Outcome::Unavailable;
    const char *selectionName = which == Which::Clipboard ? "CLIPBOARD" : "PRIMARY";
    const xcb_atom_t selection = atom(c, selectionName);
    // The same display as Qt's: the same atom and the same owner seen from both.
    const xcb_window_t holder = owner(c, selection);
    if (holder == XCB_NONE || atom(qt, selectionName) != selection ||
        owner(qt, selection) != holder)
        return Outcome::Unavailable;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int s = 0; s < screenNumber && screens.rem > 0; ++s)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return Outcome::Unavailable;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    Transfer transfer(c, window, atom(c, "MIROTYPE_SELECTION"));

    // What the owner offers, and of that what Qt's own text() would take.
    if (!transfer.convert(selection, atom(c, "TARGETS")))
        return Outcome::Unavailable;
    QByteArray offered;
    xcb_atom_t offeredType = XCB_NONE;
    if (!transfer.take([&](const char *data, qint64 count) { offered.append(data, count); },
                       &offeredType) ||
        offeredType != XCB_ATOM_ATOM)
        return Outcome::Unavailable;
    const auto offers = [&](xcb_atom_t target) {
        const auto *targets = reinterpret_cast<const xcb_atom_t *>(offered.constData());
        for (qsizetype i = 0; i < offered.size() / qsizetype(sizeof(xcb_atom_t)); ++i) {
            if (targets[i] == target)
                return true;
        }
        return false;
    };
    xcb_atom_t target = XCB_NONE;
    Encoding given = Encoding::Latin1;
    if (const xcb_atom_t utf8 = atom(c, "UTF8_STRING"); offers(utf8)) {
        target = utf8;
        given = Encoding::Utf8;
    } else if (offers(XCB_ATOM_STRING)) {
        target = XCB_ATOM_STRING;
    } else if (const xcb_atom_t text = atom(c, "TEXT"); offers(text)) {
        target = text;
    } else {
        return Outcome::Unavailable;
    }

    if (!transfer.convert(selection, target))
        return Outcome::Unavailable;
    encoding(given);
    // A small text comes in the property itself; a large one in increments, announced
    // by a property of type INCR, whose deletion asks for the first.
    if (transfer.type() == atom(c, "INCR")) {
        if (!transfer.take(nullptr) || !transfer.takeIncrements(part))
            return Outcome::Failed;
    } else if (!transfer.take(part)) {
        return Outcome::Failed;
    }
    return Outcome::Read;
}

} // namespace ForeignSelection
