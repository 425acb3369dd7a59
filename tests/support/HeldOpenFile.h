// A file held open without sharing, as another program that has it open for its own
// writing holds it: no one else may open it for reading, writing or deleting until
// this goes. Windows only.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QString>

class HeldOpenFile
{
public:
    explicit HeldOpenFile(const QString &path);
    ~HeldOpenFile();

    HeldOpenFile(const HeldOpenFile &) = delete;
    HeldOpenFile &operator=(const HeldOpenFile &) = delete;

    bool isHeld() const { return m_handle != nullptr; }
    void release();

private:
    void *m_handle = nullptr; // the Windows handle, or null
};
#endif
