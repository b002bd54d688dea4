// The test stand: every test executable runs with settings, a runtime folder and
// a working directory of its own, headless, and fails on any Qt warning it did
// not expect.
#pragma once

#include <QObject>
#include <QString>

namespace teststand {

// Gives the process its own stand before the application object exists. Under
// ctest the folders come from the environment and are emptied first; a test run
// by hand gets a temporary stand. The window's exchanges run inline, on its
// own thread (see LineWorker::setInlineWork).
void prepare();

// Lets exactly one coming warning that contains the fragment pass.
void expectWarning(const QString &fragment);

// Base of every test case: from initTestCase on, an unexpected Qt warning or
// critical message fails the running test.
class Case : public QObject
{
    Q_OBJECT

protected slots:
    void initTestCase();
};

} // namespace teststand

#define VOLTIQON_TEST_MAIN(TestClass)                                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        teststand::prepare();                                                                                          \
        QApplication application(argc, argv);                                                                          \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// The main of QTEST_GUILESS_MAIN, with the stand prepared first: the tests of
// the logic run without any display.
#define VOLTIQON_GUILESS_TEST_MAIN(TestClass)                                                                          \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        teststand::prepare();                                                                                          \
        QCoreApplication application(argc, argv);                                                                      \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
