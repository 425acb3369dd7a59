/*
 * Lends a caller's task to waiting helper threads while the caller runs it too. run() publishes
 * the task and a number of places under m_mutex, and each helper in serve() takes one place. Once
 * its own run is done, the caller closes the places left and waits for m_running to reach 0.
 */
#include "controls/SideBySide.h"

#include <exception>

SideBySide::SideBySide(std::size_t limit) : m_limit(limit)
{}

SideBySide::~SideBySide()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void SideBySide::run(const std::function<void()> &task, std::size_t helpers)
{
    helpers = std::min(helpers, m_limit);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        while (m_threads.size() < helpers) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::exception &) {
                break; // no more threads or memory: fewer helpers
            }
        }
        m_task = &task;
        m_places = std::min(helpers, m_threads.size());
    }
    m_wake.notify_all();
    task();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_places = 0; // a helper not yet awake stays out
    m_finished.wait(lock, [this] { return m_running == 0; });
    m_task = nullptr;
}

void SideBySide::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_places > 0; });
        if (m_quit)
            return;
        --m_places;
        // Counted before the lock is released, so run() cannot see 0 and return while this helper
        // still uses the caller's task through m_task.
        ++m_running;
        const std::function<void()> &task = *m_task;
        lock.unlock();
        task();
        lock.lock();
        --m_running;
        m_finished.notify_one();
    }
}
