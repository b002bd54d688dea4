// A supply emulator inside the test process, reachable under the program's own
// port names. The test runs in a private /dev (see with-private-dev), where the
// emulator's terminal is linked as /dev/<port name>.
#pragma once

#include "privatedev.h"
#include "supplyemulator.h"

#include <QString>
#include <QStringList>

class EmulatedSupply
{
public:
    // Pacing off unless a test asks for the real line's timing.
    static EmulatorOptions fastOptions();

    explicit EmulatedSupply(const EmulatorOptions &options = fastOptions());

    // Starts the emulator and links it as /dev/<portName>; false outside a private /dev.
    bool plugInAs(const QString &portName = QStringLiteral("korad"));

    // Sets voltage and current limit, with the output on for any voltage above
    // 0: the emulator's 10 ohm load then draws volts / 10 A up to the limit.
    void driveLoad(double volts, double limitAmps = 5.0);

    // The commands that took effect, and every byte received.
    QStringList commands() const;
    QByteArray received() const;

    SupplyEmulator emulator;
};

#define VOLTIQON_SUPPLY_TEST_MAIN(TestClass)                                                                           \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        enterPrivateDev(argc, argv);                                                                                   \
        teststand::prepare();                                                                                          \
        QApplication application(argc, argv);                                                                          \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// The same for tests of the logic, without any display.
#define VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        enterPrivateDev(argc, argv);                                                                                   \
        teststand::prepare();                                                                                          \
        QCoreApplication application(argc, argv);                                                                      \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
