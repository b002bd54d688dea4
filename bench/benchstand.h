// What the window benchmarks share: a stand of their own (settings, runtime
// and working folder in a temporary place; on the X display when there is
// one, as users run it, else offscreen), and the window connected to the
// emulator pacing like the real line.
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QApplication;
class QString;
class QTemporaryDir;
class WindowBench;
class hmi;

class BenchStand
{
    // First in, last out: the window saves its settings into it when it ends.
    std::unique_ptr<QTemporaryDir> folder;

public:
    // Before the application object: re-runs the process in a private /dev
    // and points the settings and working folders at the stand.
    BenchStand(int &argc, char **argv);
    ~BenchStand();

    // The window on the emulator pacing like the real line, not yet
    // connected; connect() builds it when this has not.
    void makeWindow();
    // Starts the emulator as "korad", builds the window, presses Connect and
    // lets the poll run; false, with the reason on stderr, when any of it fails.
    bool connect();
    // Output on at 5 V with a 1 A limit: the emulator's 10 ohm load draws 0.5 A.
    void switchOnLoad();
    // Connected with the load switched on.
    bool connectLoaded();
    // Connected with the load switched on, the window shown as users see it
    // and past its first poll and the range it sets.
    bool showAtWork();
    hmi &window() const;

    // The voltage table's first 100 rows, 5 V and 6 V in turn.
    void fillVoltageTable();
    // A play of those 100 rows at the play time of that index in its list.
    void startPlay(int playTimeIndex);

    // Runs the event loop, idle between events, until done() holds (checked
    // every 5 ms) or the time is up.
    static void runUntil(const std::function<bool()> &done, int timeoutMs);
    // Runs the event loop for that long; nothing of the benchmark's own wakes it.
    static void runFor(int ms);

    // The CPU time of the whole process but the emulators' and the bare
    // loop's threads: what the program itself costs, its Qt and X threads
    // included.
    static double programCpuMs();
    // The CPU time of another process, all its threads, in ms.
    static double processCpuMs(qint64 pid);
    // How long input waits before the window takes it, in ms: a thread of the
    // benchmark's own posts events into the window's queue at random moments,
    // 5 to 25 ms apart, as a hand on mouse and keyboard would, for that long.
    struct Reaction
    {
        double p50 = 0.0;
        double p99 = 0.0;
        double longest = 0.0;
    };
    static Reaction reactionTimes(int ms);
    // The rows of one state of the window: the median and the 99th percentile
    // against one frame, the longest wait against the bound no wait may pass.
    static void reportReaction(const QString &state, const Reaction &reaction);
    // "under X" or "offscreen", for the rows that depend on it.
    static QString platform();

    std::unique_ptr<QApplication> application;
    // The window on the emulator, pacing like the real line.
    std::unique_ptr<WindowBench> bench;
};
