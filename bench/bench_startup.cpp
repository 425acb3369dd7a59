// Start-up of the Windows program beside a bare Qt Widgets program built with the same
// Qt (startup_bare.exe), both run here in turns: the time from starting the process to
// its window shown and the program idle, waiting for input, and the process's peak
// memory (its peak working set) by then. Prints each program's median and range and
// the ratio of the medians; it never fails on timing.
//
// Usage: bench_startup [ROUNDS] [MIROTYPE.exe] [BARE.exe]
//   Defaults: 7 rounds, ..\src\mirotype.exe and startup_bare.exe beside this program.
//   Under Wine, run it through the build's wine-run, which finds Qt's DLLs.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <windows.h>

#include <psapi.h>

namespace {

constexpr DWORD kStartLimitMs = 60000;
constexpr DWORD kExitLimitMs = 20000;

struct Start
{
    double milliseconds = 0;
    double peakMiB = 0;
};

struct WindowSearch
{
    DWORD processId = 0;
    HWND window = nullptr;
};

// A visible top-level window of the process, if it has one yet.
HWND shownWindow(DWORD processId)
{
    WindowSearch search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto *wanted = reinterpret_cast<WindowSearch *>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == wanted->processId && IsWindowVisible(window) &&
                !GetWindow(window, GW_OWNER)) {
                wanted->window = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.window;
}

double elapsedMs(const LARGE_INTEGER &from, const LARGE_INTEGER &frequency)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Starts program, waits for its window and for it to wait for input, then closes it.
std::optional<Start> measure(const QString &program)
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER started;
    QueryPerformanceFrequency(&frequency);
    std::wstring commandLine = L"\"" + QDir::toNativeSeparators(program).toStdWString() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    QueryPerformanceCounter(&started);
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", qPrintable(program), GetLastError());
        return std::nullopt;
    }
    // The window shown and the program in its event loop with nothing left to do.
    HWND window = nullptr;
    while (!(window = shownWindow(process.dwProcessId)) &&
           elapsedMs(started, frequency) < kStartLimitMs)
        Sleep(2);
    const DWORD left = DWORD(qMax(0.0, kStartLimitMs - elapsedMs(started, frequency)));
    const bool idle = window && WaitForInputIdle(process.hProcess, left) == 0;
    Start result;
    result.milliseconds = elapsedMs(started, frequency);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof(memory)))
        result.peakMiB = double(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);

    if (window)
        PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, kExitLimitMs) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!idle) {
        std::fprintf(stderr, "%s showed no idle window within %lu ms\n", qPrintable(program),
                     kStartLimitMs);
        return std::nullopt;
    }
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

struct Figures
{
    std::vector<double> milliseconds;
    std::vector<double> peakMiB;
};

QString range(const std::vector<double> &values, const char *unit, int decimals)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 %2 (%3..%4)")
        .arg(median(values), 0, 'f', decimals)
        .arg(QLatin1String(unit))
        .arg(*low, 0, 'f', decimals)
        .arg(*high, 0, 'f', decimals);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString here = QCoreApplication::applicationDirPath();
    const int rounds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 7;
    const QString mirotype =
        args.size() > 2 ? args.at(2)
                        : QDir(here).absoluteFilePath(QStringLiteral("../src/mirotype.exe"));
    const QString bare = args.size() > 3
                             ? args.at(3)
                             : QDir(here).absoluteFilePath(QStringLiteral("startup_bare.exe"));
    for (const QString &program : {mirotype, bare}) {
        if (!QFileInfo::exists(program)) {
            std::fprintf(stderr, "no program at %s\n", qPrintable(program));
            return 2;
        }
    }

    // Both show real windows, whatever platform the caller's environment names for its
    // headless runs (wine-run passes QT_QPA_PLATFORM on): the children inherit this.
    SetEnvironmentVariableW(L"QT_QPA_PLATFORM", L"windows");

    // One start of each first, unmeasured: the files and the system's caches warm.
    if (!measure(bare) || !measure(mirotype))
        return 1;
    Figures bareFigures;
    Figures mirotypeFigures;
    for (int round = 0; round < rounds; ++round) {
        // In turns, so that a slower moment of the machine falls on both.
        for (auto [program, figures] :
             {std::pair{bare, &bareFigures}, std::pair{mirotype, &mirotypeFigures}}) {
            const std::optional<Start> start = measure(program);
            if (!start)
                return 1;
            figures->milliseconds.push_back(start->milliseconds);
            figures->peakMiB.push_back(start->peakMiB);
        }
    }

    std::printf("Start-up to an idle window, %d rounds each: median (fastest..slowest)\n", rounds);
    std::printf("  %-22s %-26s %-26s %s\n", "", "bare Qt Widgets", "Mirotype", "ratio");
    std::printf("  %-22s %-26s %-26s %.2f\n", "time to an idle window",
                qPrintable(range(bareFigures.milliseconds, "ms", 0)),
                qPrintable(range(mirotypeFigures.milliseconds, "ms", 0)),
                median(mirotypeFigures.milliseconds) / median(bareFigures.milliseconds));
    std::printf("  %-22s %-26s %-26s %.2f\n", "peak memory",
                qPrintable(range(bareFigures.peakMiB, "MiB", 1)),
                qPrintable(range(mirotypeFigures.peakMiB, "MiB", 1)),
                median(mirotypeFigures.peakMiB) / median(bareFigures.peakMiB));
    std::fflush(stdout);
    return 0;
}
