// Every text the window shows for a number: the knobs' centre displays, the
// large displays, the Test tab's reading fields, the decoded status byte, and
// the logger's charge, energy and time.
#pragma once

#include <QtGlobal>

class QString;

// Five characters at least: 3.3 -> " 3.30", 12.5 -> "12.50".
QString readVoltageText(double volts);
// Five characters at least: 0.5 -> "0.500".
QString readCurrentText(double amps);

// Beep, output and mode from the status byte: 0x51 -> "Beep:on Output:on Mode:CV".
QString statusText(char status);

// What a knob's centre display shows for a knob value in the given range.
QString voltKnobText(int mode, double volts);
QString ampereKnobText(int mode, double value);

// The large displays show volts as "%04.2f" and amperes as "%4.3f", set values
// and measured ones alike.
QString voltDisplayText(double volts);
QString ampereDisplayText(double amps);
// What the large displays show when the supply gave no reading.
QString voltNoReadingText();
QString ampereNoReadingText();

// A reading as the command-line tool prints it: volts with two decimals and
// amperes with three, one blank between (12.0, 0.5 -> "12.00 0.500").
QString readingLine(double volts, double amps);

// The logger's sums: "1.234 Ah", and below 1 Ah "123.4 mAh"; "0.000 Ah" for
// nothing. The energy alike in Wh and mWh.
QString chargeText(double ampereHours);
QString energyText(double wattHours);
// A run's time in whole seconds as hours, minutes and seconds: "1:23:45".
QString runTimeText(double seconds);

// The caption of a knob's top range button: "0-30V", "0-60V"; "0-5A", "0-3A".
QString topVoltRangeText(double ratedVolts);
QString topAmpereRangeText(double ratedAmps);

// The status line's word on a set value that was not sent, being outside
// what may be set now: "Not sent: 4.000 A; 0 to 3 A may be set now".
QString notSentVoltsText(double volts, double limit);
QString notSentAmpsText(double amps, double limit);
// The instrument server in the Config tab and the status line: "No remote
// client", "1 remote client", "2 remote clients"; "Serving SCPI on
// 127.0.0.1:5025"; "Can not serve SCPI on port 5025: <why>"; "Refused a
// remote client (<peer>): 8 are served at most".
QString remoteClientsText(int count);
QString servingText(const QString &address, quint16 port);
QString notServingText(quint16 port, const QString &why);
// The web page's group and status line: "No viewer", "1 viewer", "3 viewers".
QString webViewersText(int count);
QString webServingText(const QString &url);
QString webNotServingText(quint16 port, const QString &why);
QString remoteRefusedText(const QString &peer, int most);
// A row the player sent as the most that may be set now:
// "Row 5: 75 V played as 30 V, the most that may be set now".
QString playedAsText(int row, double cellVolts, double playedVolts);
