// A TextBox alone in a shown 400 x 300 window at the screen's corner: the fixture of the
// tests that drive the box with real key and mouse events.
#pragma once

#include "controls/TextBox.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

class ShownTextBox
{
public:
    enum class Focus
    {
        Given,       // the box has the focus within its window
        WindowActive // and the window is the active one, as a user's typing needs
    };

    // Builds and shows the window; false when it never appeared or took the focus.
    bool show(Focus focus)
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_box = new TextBox;
        layout->addWidget(m_box);
        m_window->resize(400, 300);
        m_window->move(0, 0);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return false;
        if (focus == Focus::WindowActive)
            m_window->activateWindow();
        m_box->setFocus();
        if (focus == Focus::Given)
            return true;
        return QTest::qWaitForWindowActive(m_window.get()) &&
               QTest::qWaitFor([this] { return m_box->hasFocus(); });
    }

    void close()
    {
        m_window.reset();
        m_box = nullptr;
    }

    QWidget *window() const { return m_window.get(); }
    TextBox *box() const { return m_box; }

private:
    std::unique_ptr<QWidget> m_window;
    TextBox *m_box = nullptr;
};
