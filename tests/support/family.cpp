/*
 * Fills a QTest data table with supply models and turns a row's model back into emulator options.
 * The model text links the two: it names the row, is its first cell, and is what optionsFor()
 * decides by. The other cells hold what a test expects, and optionsFor() never sees them.
 */
#include "support/family.h"

#include <tuple>

namespace family {

void addRows()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("lineDialect");
    QTest::addColumn<double>("volts");
    QTest::addColumn<double>("amps");
    const QList<std::tuple<const char *, const char *, bool, double, double>> members = {
        {"KA3005P", "Korad KA3005P: 30 V, 5 A", false, 30, 5},
        {"KD3005P", "Korad KD3005P: 30 V, 5 A", false, 30, 5},
        {"RND320-KA3005P", "RND 320-KA3005P: 30 V, 5 A", false, 30, 5},
        {"RND320-KD3005P", "RND 320-KD3005P: 30 V, 5 A", false, 30, 5},
        {"PS3005D", "Velleman PS3005D: 30 V, 5 A", false, 30, 5},
        {"LABPS3005D", "Velleman LABPS3005D: 30 V, 5 A", false, 30, 5},
        {"72-2540", "Tenma 72-2540: 30 V, 5 A", false, 30, 5},
        {"72-2535", "Tenma 72-2535: 30 V, 3 A", false, 30, 3},
        {"72-2550", "Tenma 72-2550: 60 V, 3 A", false, 60, 3},
        {"KD6005P", "Korad KD6005P: 60 V, 5 A", false, 60, 5},
        {"S-LS-31", "Stamos S-LS-31: 30 V, 5 A", false, 30, 5},
        {"KA3005PS", "Korad KA3005P: 30 V, 5 A", true, 30, 5},
        {"LABPS3005DN", "Velleman LABPS3005D: 30 V, 5 A", true, 30, 5},
        // Rated 30 V, 5 A by the emulator, held to the cautious cap by us.
        {"unknown", "Unknown unit (ACME PSU 1.0): held to 30 V, 3 A", false, 30, 3},
        {"unknown, line dialect", "Unknown unit (ACME PSU 1.0): held to 30 V, 3 A", true, 30, 3},
    };
    // The cells must follow the order and types of the columns added above. QTest stores a const
    // char * cell as a QString, which suits the first two columns.
    for (const auto &[model, shown, lineDialect, volts, amps] : members)
        QTest::newRow(model) << model << shown << lineDialect << volts << amps;
}

EmulatorOptions optionsFor(const QString &model)
{
    EmulatorOptions options = EmulatedSupply::fastOptions();
    // Both unknown rows share this prefix, and the rest of the name picks the dialect: "unknown"
    // gives false, "unknown, line dialect" gives true.
    if (model.startsWith(QLatin1String("unknown"))) {
        options.identity = "ACME PSU 1.0";
        options.lineDialect = model.contains(QLatin1String("line dialect"));
    } else {
        applyModel(&options, model.toStdString());
    }
    return options;
}

} // namespace family
