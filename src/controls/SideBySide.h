// A few threads kept for running one task on several of them at once, side by side with
// the caller: the long lines about to be shown are measured this way. The threads start
// the first time they are wanted and wait between tasks, so that a task costs no thread
// start. Every hand-over goes through the standard mutex and condition variables below,
// so that what a task's threads see of one another is ordered, and a thread checker sees
// that it is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class SideBySide
{
public:
    // At most limit threads besides the caller's.
    explicit SideBySide(std::size_t limit);
    ~SideBySide(); // waits for nothing: no task runs between calls of run()
    SideBySide(const SideBySide &) = delete;
    SideBySide &operator=(const SideBySide &) = delete;

    std::size_t limit() const { return m_limit; }

    // Runs task on the calling thread and on up to helpers of the kept threads at once,
    // and returns when every run of it has returned. The task must be safe to run on
    // several threads together, and must not rely on any helper joining in: a helper
    // that comes late finds the task over and does not run it. Threads that cannot be
    // started are done without.
    void run(const std::function<void()> &task, std::size_t helpers);

private:
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;     // a task is there, or the end
    std::condition_variable m_finished; // a helper's run of the task returned
    const std::function<void()> *m_task = nullptr;
    std::size_t m_places = 0;  // helpers that may still take the task
    std::size_t m_running = 0; // helpers running it
    bool m_quit = false;
    std::vector<std::thread> m_threads;
    const std::size_t m_limit;
};
