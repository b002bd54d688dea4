// voltiqon-cli list: the ports found and named, each on one line, probed
// only as far as the user allowed.

#include "cli/listcommand.h"

#include "cli/cli.h"
#include "core/link/portprobe.h"
#include "core/remote/ownerprobe.h"

#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

namespace cli {

// Reads all the words before looking at a port, so a wrong argument returns UsageError with
// nothing listed. The system's ports come first, then those the user named that are not among
// them, and each is reported in that order. An unknown name costs one line on err and the rest go
// on; only an empty list gives NoAnswer.
int listPorts(const QStringList &words, QTextStream &out, QTextStream &err)
{
    ProbeReach reach = ProbeReach::None;
    bool tabs = false;
    QStringList given;
    QList<int> named; // the ports the user named, by their place in the list
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (word == QLatin1String("--probe")) {
            // qMax keeps a wider reach already set, so --probe after --probe-all does not narrow
            // it; this relies on the order of the ProbeReach values.
            reach = qMax(reach, ProbeReach::Family);
        } else if (word == QLatin1String("--probe-all")) {
            reach = ProbeReach::All;
        } else if (word == QLatin1String("--format")) {
            if (i + 1 >= words.size()
                || (words.at(i + 1) != QLatin1String("tsv") && words.at(i + 1) != QLatin1String("text"))) {
                err << "voltiqon-cli: --format takes text or tsv (see voltiqon-cli --help)\n";
                return UsageError;
            }
            // The increment consumes the value, so "tsv" is not taken for a port name on the next
            // turn.
            tabs = words.at(++i) == QLatin1String("tsv");
        } else if (word.startsWith(QLatin1String("--"))) {
            err << "voltiqon-cli: wrong arguments for list (see voltiqon-cli --help)\n";
            return UsageError;
        } else {
            given << word;
        }
    }

    const QList<FoundPort> system = systemPorts();
    QList<FoundPort> ports = system;
    // Runs parallel to ports: the same index must mean the same port in both, so they grow
    // together.
    QStringList devices;
    for (const FoundPort &port : system)
        devices << QFileInfo(port.path).canonicalFilePath();
    for (const QString &name : qAsConst(given)) {
        const QString path = resolvePortName(name);
        const std::optional<FoundPort> port = path.isEmpty() ? std::nullopt : portAt(path, system);
        if (!port) {
            err << "voltiqon-cli: no such port: \"" << name << "\"\n";
            continue;
        }
        // A port the system lists and the user names too is one port.
        const QString device = QFileInfo(port->openName()).canonicalFilePath();
        if (devices.contains(device)) {
            named << devices.indexOf(device);
            continue;
        }
        // The index is taken before the append: with two ports listed, a new one is recorded as 2
        // and lands there.
        named << ports.size();
        devices << device;
        ports << *port;
    }
    if (ports.isEmpty()) {
        err << "voltiqon-cli: no serial port found\n";
        return NoAnswer;
    }
    if (reach != ProbeReach::None)
        sayRuntimeFolderRefused(err);
    if (tabs)
        out << portReportHeader(reach != ProbeReach::None) << '\n';
    for (int i = 0; i < ports.size(); ++i) {
        out << portReportLine(listReport(ports.at(i), reach, named.contains(i), ownerSupplyIdentity), tabs) << '\n';
        // Flushed per port, so finished lines show while later ports are still being worked on.
        out.flush();
    }
    return Done;
}

} // namespace cli
