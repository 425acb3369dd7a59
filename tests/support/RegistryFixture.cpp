/*
 * Changes registry values for a test and puts the earlier state back on destruction. set() and
 * remove() first take a snapshot through remember(), then make the change and append the snapshot
 * to m_earlier, which the destructor undoes from newest to oldest.
 */
#include "support/RegistryFixture.h"

#ifdef Q_OS_WIN
#include <QStringList>

namespace {

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

bool keyExists(HKEY root, const QString &key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, wide(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// The topmost of key and its parents that does not exist yet, or the empty text.
QString firstMissing(HKEY root, const QString &key)
{
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += (path.isEmpty() ? QString() : QStringLiteral("\\")) + part;
        // If only Software exists, Software\A\B gives Software\A, and deleting that tree later
        // takes B with it.
        if (!keyExists(root, path))
            return path;
    }
    return QString();
}

} // namespace

RegistryFixture::Earlier RegistryFixture::remember(HKEY root, const QString &key,
                                                   const QString &name) const
{
    Earlier earlier{root, key, name, false, REG_NONE, {}, {}};
    earlier.createdBelow = firstMissing(root, key);
    DWORD size = 0;
    // The first call, without a buffer, asks for the size; the second fetches the data.
    // RRF_NOEXPAND keeps environment references as stored, so restoring does not write back their
    // expanded text.
    if (RegGetValueW(root, wide(key).c_str(), wide(name).c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                     &earlier.type, nullptr, &size) == ERROR_SUCCESS) {
        earlier.data.resize(qsizetype(size));
        if (RegGetValueW(root, wide(key).c_str(), wide(name).c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                         &earlier.type, earlier.data.data(), &size) == ERROR_SUCCESS) {
            earlier.existed = true;
            // The second call sets size to what it actually copied, which can be less than the
            // first call's answer.
            earlier.data.resize(qsizetype(size));
        }
    }
    return earlier;
}

LSTATUS RegistryFixture::set(HKEY root, const QString &key, const QString &name, DWORD type,
                             const QByteArray &data)
{
    // Must come before RegCreateKeyExW: afterwards the key exists and createdBelow would be empty,
    // leaving the new keys behind.
    Earlier earlier = remember(root, key, name);
    HKEY opened = nullptr;
    LSTATUS status = RegCreateKeyExW(root, wide(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                     &opened, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    // Written through the ANSI call, as a program of the ANSI code page would.
    const QByteArray valueName = name.toLocal8Bit();
    status = RegSetValueExA(opened, valueName.constData(), 0, type,
                            reinterpret_cast<const BYTE *>(data.constData()), DWORD(data.size()));
    RegCloseKey(opened);
    // Recorded even if writing the value failed, because the keys may have been created by then.
    m_earlier.append(earlier);
    return status;
}

LSTATUS RegistryFixture::setText(HKEY root, const QString &key, const QString &name,
                                 const QString &text)
{
    QByteArray data = text.toLocal8Bit();
    // A REG_SZ size includes the terminator: "ab" is stored as 3 bytes.
    data.append('\0');
    return set(root, key, name, REG_SZ, data);
}

LSTATUS RegistryFixture::remove(HKEY root, const QString &key, const QString &name)
{
    Earlier earlier = remember(root, key, name);
    // A value that is already absent counts as removed, with nothing to undo.
    if (!earlier.existed)
        return ERROR_SUCCESS;
    // The value existed, so its key did too; an empty createdBelow sends the destructor to write
    // the value back instead of deleting a tree.
    earlier.createdBelow.clear();
    const LSTATUS status = RegDeleteKeyValueW(root, wide(key).c_str(), wide(name).c_str());
    if (status == ERROR_SUCCESS)
        m_earlier.append(earlier);
    return status;
}

RegistryFixture::~RegistryFixture()
{
    // Newest first matters when one value is set twice: going from A to B to C, the undo writes B,
    // then A. The other order would end on B.
    for (auto it = m_earlier.crbegin(); it != m_earlier.crend(); ++it) {
        if (!it->createdBelow.isEmpty()) {
            RegDeleteTreeW(it->root, wide(it->createdBelow).c_str());
        } else if (it->existed) {
            RegSetKeyValueW(it->root, wide(it->key).c_str(), wide(it->name).c_str(), it->type,
                            it->data.constData(), DWORD(it->data.size()));
        } else {
            RegDeleteKeyValueW(it->root, wide(it->key).c_str(), wide(it->name).c_str());
        }
    }
}
#endif
